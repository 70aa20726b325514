/*
 * Decodes JPEG pictures through libjpeg, pulling the compressed bytes from a caller's stream.
 * Constructing a decoder wires the source, error and progress callbacks into one State and reads
 * the header; readRows then decodes from that same State. The callbacks receive libjpeg structures
 * and find their way back to the State by pointer arithmetic. Errors inside libjpeg leave by
 * longjmp, so a setjmp in a function that has not yet returned must be armed around the calls that
 * can fail. The free functions check arguments, build a decoder on the stack and turn failures
 * into null or false.
 */
#include "platform/jpeg/jpgd.h"

#include <algorithm>
#include <cstddef>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace jpgd {

int jpeg_decoder_file_stream::read(unsigned char* buffer, int count, bool* eof) {
    if (!m_file)
        return -1;
    // A short count means either an error or the end of the file, and ferror tells them apart. The
    // last piece can come with data and *eof set together: 904 remaining bytes asked for as 4096
    // return 904 with *eof true.
    const size_t got = std::fread(buffer, 1, size_t(count), m_file);
    if (got < size_t(count)) {
        if (std::ferror(m_file))
            return -1;
        *eof = true;
    }
    return int(got);
}

struct jpeg_decoder::State {
    jpeg_decompress_struct info{};
    struct Error {
        // Must stay the first member: errorExit casts the jpeg_error_mgr pointer it gets from
        // libjpeg to Error to reach the jump buffer.
        jpeg_error_mgr mgr;
        jmp_buf jump;
    } error{};
    jpeg_source_mgr source{};
    jpeg_decoder_stream* stream = nullptr;
    unsigned char buffer[4096];
    bool eof = false;
    bool created = false;
    jpeg_progress_mgr progress{};
    bool tooManyScans = false;
};

namespace {

// libjpeg requires error_exit not to return, so control goes back to the setjmp armed last, in the
// constructor or in readRows.
void errorExit(j_common_ptr info) { longjmp(reinterpret_cast<jpeg_decoder::State::Error*>(info->err)->jump, 1); }
void quietMessage(j_common_ptr) {}

// Steps back from the address of info to the State that contains it; this holds only for a
// decompress struct that is embedded in a State.
jpeg_decoder::State* stateOf(j_decompress_ptr info) {
    return reinterpret_cast<jpeg_decoder::State*>(reinterpret_cast<char*>(info) - offsetof(jpeg_decoder::State, info));
}

// Every scan of a progressive picture passes over the whole image, so their
// number bounds the decoding time; the monitor runs during each pass.
void watchScans(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxScans) {
        // The flag is set before the jump, because errorExit does not come back; it lets the
        // caller tell this refusal from other failures.
        stateOf(d)->tooManyScans = true;
        errorExit(info);
    }
}

void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr info) {
    jpeg_decoder::State* s = stateOf(info);
    int got = -1;
    // Once eof is set the stream is not asked again. A 5000-byte file gives 4096 bytes, then 904
    // with eof, and later refills produce the marker below.
    if (!s->eof)
        got = s->stream->read(s->buffer, int(sizeof s->buffer), &s->eof);
    if (got <= 0) {
        // A cut file ends in an end-of-image marker, as libjpeg expects.
        if (got < 0 && !s->eof)
            errorExit(reinterpret_cast<j_common_ptr>(info));
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        got = 2;
    }
    info->src->next_input_byte = s->buffer;
    info->src->bytes_in_buffer = size_t(got);
    return TRUE;
}
void skipInput(j_decompress_ptr info, long count) {
    // A skip may be longer than what is buffered, so it drains and refills in turns: skipping
    // 10000 with 1000 buffered takes steps of 1000, 4096, 4096 and 808.
    while (count > 0) {
        if (info->src->bytes_in_buffer == 0)
            fillInput(info);
        const long step = std::min<long>(count, long(info->src->bytes_in_buffer));
        info->src->next_input_byte += step;
        info->src->bytes_in_buffer -= size_t(step);
        count -= step;
    }
}
void termSource(j_decompress_ptr) {}

}  // namespace

jpeg_decoder::jpeg_decoder(jpeg_decoder_stream* stream) : m_state(new State) {
    State* s = m_state;
    s->stream = stream;
    // jpeg_std_error fills in the whole manager, so the two handlers of our own must be set after
    // it.
    s->info.err = jpeg_std_error(&s->error.mgr);
    s->error.mgr.error_exit = errorExit;
    s->error.mgr.output_message = quietMessage;
    if (!stream)
        return;
    // An error while creating the decompressor or reading the header lands here, and the object
    // stays usable as a failed decoder.
    if (setjmp(s->error.jump)) {
        m_error = JPGD_FAILED;
        return;
    }
    // This call clears the struct apart from the err pointer, so err is set before it and src and
    // progress after it.
    jpeg_create_decompress(&s->info);
    s->created = true;
    s->source.init_source = initSource;
    s->source.fill_input_buffer = fillInput;
    s->source.skip_input_data = skipInput;
    s->source.resync_to_restart = jpeg_resync_to_restart;
    s->source.term_source = termSource;
    s->info.src = &s->source;
    s->progress.progress_monitor = watchScans;
    s->info.progress = &s->progress;
    jpeg_read_header(&s->info, TRUE);
    m_width = int(s->info.image_width);
    m_height = int(s->info.image_height);
    m_components = s->info.num_components;
    // The product is taken in long long because two int sides can overflow: 60000 x 60000 is 3.6
    // billion. The limit is one billion pixels, so 40000 x 30000 is refused while 30000 x 30000
    // passes.
    m_error = (m_width > 0 && m_height > 0 && (long long)m_width * m_height <= kMaxPixels) ? JPGD_SUCCESS : JPGD_FAILED;
}

jpeg_decoder::~jpeg_decoder() { free_all_blocks(); }

void jpeg_decoder::free_all_blocks() {
    if (!m_state)
        return;
    // With a null stream or a failed creation there is no decompressor to destroy, only the State
    // to delete.
    if (m_state->created)
        jpeg_destroy_decompress(&m_state->info);
    delete m_state;
    // Clearing the pointer lets the destructor run after an explicit call; state() returns null
    // from then on.
    m_state = nullptr;
}

namespace {
// Decodes the rows of an already started decompression into out.
bool readRows(jpeg_decompress_struct& info, jmp_buf& jump, unsigned char* out, int width, int height, int req,
              size_t stride) {
    // The constructor has returned, so its jump target is dead; the same buffer is armed again for
    // this frame before any libjpeg call.
    if (setjmp(jump))
        return false;
    // The output format has to be chosen after the header is read and before decompression starts.
    info.out_color_space = req == 1 ? JCS_GRAYSCALE : req == 4 ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_start_decompress(&info);
    if (int(info.output_width) != width || int(info.output_height) != height)
        return false;
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which therefore serves as the row index:
        // with a stride of 32, row 2 starts at byte 64.
        JSAMPROW row = out + size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}
}  // namespace

unsigned char* decompress_jpeg_image_from_stream(jpeg_decoder_stream* stream, int* width, int* height,
                                                 int* actual_comps, int req_comps) {
    if (!actual_comps || !width || !height || !stream)
        return nullptr;
    *actual_comps = 0;
    if (req_comps != 1 && req_comps != 3 && req_comps != 4)
        return nullptr;
    jpeg_decoder decoder(stream);
    if (decoder.get_error_code() != JPGD_SUCCESS)
        return nullptr;
    const int w = decoder.get_width(), h = decoder.get_height();
    // At most one billion pixels of 4 bytes get here, which is 4 billion bytes: too many for int,
    // hence the size_t factors.
    auto* out = static_cast<unsigned char*>(std::malloc(size_t(w) * size_t(h) * size_t(req_comps)));
    if (!out)
        return nullptr;
    jpeg_decoder::State* s = decoder.state();
    // On failure the buffer is released here; on success it passes to the caller, who frees it.
    // The width and height are written only on success.
    if (!readRows(s->info, s->error.jump, out, w, h, req_comps, size_t(w) * size_t(req_comps))) {
        std::free(out);
        return nullptr;
    }
    *width = w;
    *height = h;
    *actual_comps = decoder.get_num_components();
    return out;
}

bool decompress_jpeg_image_into(jpeg_decoder_stream* stream, unsigned char* out, int width, int height, int stride,
                                int req_comps, bool* tooManyScans) {
    if (tooManyScans)
        *tooManyScans = false;
    if (!stream || !out || (req_comps != 1 && req_comps != 3 && req_comps != 4) || stride < width * req_comps)
        return false;
    jpeg_decoder decoder(stream);
    // A size mismatch returns before any pixel is written. A failure later, in readRows, can leave
    // the first rows of out already filled.
    if (decoder.get_error_code() != JPGD_SUCCESS || decoder.get_width() != width || decoder.get_height() != height)
        return false;
    jpeg_decoder::State* s = decoder.state();
    const bool ok = readRows(s->info, s->error.jump, out, width, height, req_comps, size_t(stride));
    if (tooManyScans)
        *tooManyScans = s->tooManyScans;
    return ok;
}

// The stream wrapper lives just for this call, and the file stays open for the caller to close.
unsigned char* decompress_jpeg_image_from_file(FILE* file, int* width, int* height, int* actual_comps, int req_comps) {
    jpeg_decoder_file_stream stream(file);
    return decompress_jpeg_image_from_stream(&stream, width, height, actual_comps, req_comps);
}

bool check_jpeg_image_from_stream(jpeg_decoder_stream* stream, int* width, int* height, int* components,
                                  int req_comps) {
    if (!components)
        return false;
    *components = 0;
    if (!stream || !width || !height || (req_comps != 1 && req_comps != 3 && req_comps != 4))
        return false;
    // Building the decoder reads the header, and no rows are decoded. req_comps is merely checked
    // for validity; the reported count is the picture's own.
    jpeg_decoder decoder(stream);
    if (decoder.get_error_code() != JPGD_SUCCESS)
        return false;
    *width = decoder.get_width();
    *height = decoder.get_height();
    *components = decoder.get_num_components();
    return true;
}

bool check_jpeg_image_from_file(FILE* file, int* width, int* height, int* components, int req_comps) {
    jpeg_decoder_file_stream stream(file);
    return check_jpeg_image_from_stream(&stream, width, height, components, req_comps);
}

}  // namespace jpgd
