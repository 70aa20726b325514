// JPEG decoding over a stream (baseline and progressive), the way the picture
// code asks for it; libjpeg-turbo does the decoding.
#pragma once

#include <cstdio>

namespace jpgd {

// Where compressed bytes come from.
class jpeg_decoder_stream {
public:
    virtual ~jpeg_decoder_stream() = default;
    // Up to count bytes into buffer; the number read (0 with *eof set at the
    // end), -1 on an error.
    virtual int read(unsigned char* buffer, int count, bool* eof) = 0;
};

// Reads from a C file it does not own.
class jpeg_decoder_file_stream : public jpeg_decoder_stream {
public:
    explicit jpeg_decoder_file_stream(FILE* file) : m_file(file) {}
    int read(unsigned char* buffer, int count, bool* eof) override;

private:
    FILE* m_file;
};

enum { JPGD_SUCCESS = 0, JPGD_FAILED = -1 };

// Reads the header at construction; the error code says whether it held.
class jpeg_decoder {
public:
    explicit jpeg_decoder(jpeg_decoder_stream* stream);
    ~jpeg_decoder();
    jpeg_decoder(const jpeg_decoder&) = delete;
    jpeg_decoder& operator=(const jpeg_decoder&) = delete;

    int get_error_code() const { return m_error; }
    int get_width() const { return m_width; }
    int get_height() const { return m_height; }
    int get_num_components() const { return m_components; }
    // Drops what the decoder holds.
    void free_all_blocks();

    struct State;
    State* state() { return m_state; }

private:
    State* m_state = nullptr;
    int m_error = JPGD_FAILED;
    int m_width = 0;
    int m_height = 0;
    int m_components = 0;
};

// The whole picture with req_comps (1, 3 or 4; 4 gives alpha 255) per pixel,
// allocated with malloc; null on failure.
unsigned char* decompress_jpeg_image_from_stream(jpeg_decoder_stream* stream, int* width, int* height,
                                                 int* actual_comps, int req_comps);
unsigned char* decompress_jpeg_image_from_file(FILE* file, int* width, int* height, int* actual_comps, int req_comps);
// The whole picture into the caller's width x height pixels of req_comps
// bytes, rows stride bytes apart; false unless the picture has that size.
// tooManyScans, when given, says whether it failed for having more than
// kMaxScans scans.
bool decompress_jpeg_image_into(jpeg_decoder_stream* stream, unsigned char* out, int width, int height, int stride,
                                int req_comps, bool* tooManyScans = nullptr);
// Header only.
bool check_jpeg_image_from_stream(jpeg_decoder_stream* stream, int* width, int* height, int* components, int req_comps);
bool check_jpeg_image_from_file(FILE* file, int* width, int* height, int* components, int req_comps);

// Pixels beyond which a picture is refused before decoding.
constexpr long long kMaxPixels = 100000LL * 10000LL;
// Scans beyond which a progressive picture is refused while decoding: each
// passes over the whole picture, and encoders write a dozen or so.
constexpr int kMaxScans = 100;

}  // namespace jpgd
