#pragma once
// A JPEG file encoded by libjpeg from rows of pixels: 1 (grey), 3 (RGB) or 4
// (RGBA, alpha dropped) bytes each. Baseline, progressive by the library's
// own script (about ten scans), or progressive with a scan of its own for
// every coefficient of every component (190 scans for colour).

#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace brntest {

enum class JpegScans { Baseline, Progressive, OnePerCoefficient };

inline std::string jpegFile(const unsigned char* pixels, int w, int h, int components, int quality = 95,
                            JpegScans scans = JpegScans::Baseline) {
    std::vector<jpeg_scan_info> script;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (scans == JpegScans::Progressive)
        jpeg_simple_progression(&c);
    if (scans == JpegScans::OnePerCoefficient) {
        const int planes = components == 1 ? 1 : 3;
        script.push_back({planes, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int comp = 0; comp < planes; ++comp)
            for (int k = 1; k < 64; ++k)
                script.push_back({1, {comp, 0, 0, 0}, k, k, 0, 0});
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = const_cast<unsigned char*>(pixels) + size_t(c.next_scanline) * size_t(w) * size_t(components);
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

}  // namespace brntest
