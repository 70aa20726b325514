#include "support/svgraster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdint>
#include <cstring>

TSvgImage::~TSvgImage() {
    if (m_handle) g_object_unref(static_cast<RsvgHandle*>(m_handle));
}

TSvgImage* TSvgImage::Parse(const char* text, size_t length) {
    if (!text || length == 0) return nullptr;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text), gsize(length), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return nullptr;
    }
    rsvg_handle_set_dpi(handle, 96);
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        // Without width and height the view box gives the size.
        gboolean hasWidth, hasHeight, hasViewBox;
        RsvgLength lw, lh;
        RsvgRectangle box;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &box);
        if (hasViewBox) {
            w = box.width;
            h = box.height;
        }
    }
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
        g_object_unref(handle);
        return nullptr;
    }
    auto* image = new TSvgImage;
    image->m_handle = handle;
    image->width = w;
    image->height = h;
    return image;
}

bool TSvgImage::Rasterize(double scale, unsigned char* rgba, int w, int h, int stride) const {
    if (!rgba || w <= 0 || h <= 0 || stride < w * 4) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, width * scale, height * scale};
    GError* error = nullptr;
    const bool ok = rsvg_handle_render_document(static_cast<RsvgHandle*>(m_handle), cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (ok) {
        // Cairo keeps premultiplied native-endian ARGB words.
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int from = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(from));
            unsigned char* out = rgba + size_t(y) * size_t(stride);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = in[x];
                *out++ = uint8_t(p >> 16);
                *out++ = uint8_t(p >> 8);
                *out++ = uint8_t(p);
                *out++ = uint8_t(p >> 24);
            }
        }
    }
    cairo_surface_destroy(surface);
    return ok;
}
