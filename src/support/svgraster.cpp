#include "support/svgraster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/lazyLibrary.h"

namespace {

// The library aborts the process on convolution kernels of more cells.
constexpr double kMaxKernelCells = 400;
// Past this radius in pixels the library's dilation and erosion take no more work.
constexpr double kMorphologyRadiusCap = 10;
// The filter work one picture may take: pixels times the weights of the
// primitives that run over them. A weight of one is roughly ten nanoseconds
// of the library's time per pixel, so this is a few seconds at the most.
constexpr double kMaxFilterWork = 256.0 * 1024 * 1024;
// Filters that inherit their primitives through href, followed this deep.
constexpr int kMaxFilterLinks = 8;

// libxml2's own release function, through a call: the library loads on its
// first call, and its variable xmlFree cannot be reached that way.
void releaseXml(void* data) {
    xmlFreeFunc release = nullptr;
    xmlMemGet(&release, nullptr, nullptr, nullptr);
    if (release && data)
        release(data);
}

std::string text(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    releaseXml(value);
    return out;
}

bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Up to two numbers separated by spaces or a comma; how many were read.
int numbers(const std::string& value, double out[2]) {
    const char* p = value.c_str();
    int n = 0;
    while (n < 2) {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p)
            break;
        out[n++] = v;
        p = end;
    }
    return n;
}

// The weight of a filter function of the filter property (blur(),
// drop-shadow(), ...): the library runs each as a primitive of its own.
constexpr double kFunctionWeight = 16;

// A filter property's value: each "url(#id)" counts one use of filter id,
// every other function a primitive of its own.
void filterValue(const std::string& value, std::map<std::string, int>& uses, double& functions) {
    for (size_t open = value.find('('); open != std::string::npos; open = value.find('(', open + 1)) {
        if (open < 3 || value.compare(open - 3, 3, "url") != 0) {
            functions += kFunctionWeight;
            continue;
        }
        size_t p = open + 1;
        while (p < value.size() && (value[p] == ' ' || value[p] == '"' || value[p] == '\''))
            ++p;
        if (p >= value.size() || value[p] != '#')
            continue;
        const size_t end = value.find_first_of(")\"' ", p + 1);
        ++uses[value.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1)];
    }
}

// The filter declarations of a style attribute or style sheet.
void styleText(const std::string& css, std::map<std::string, int>& uses, double& functions) {
    for (size_t at = css.find("filter"); at != std::string::npos; at = css.find("filter", at + 6)) {
        size_t p = at + 6;
        while (p < css.size() && std::isspace(static_cast<unsigned char>(css[p])))
            ++p;
        if (p >= css.size() || css[p] != ':')
            continue;
        const size_t end = css.find_first_of(";}", p);
        filterValue(css.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1), uses, functions);
    }
}

struct FilterScan {
    double docScale = 1;  // pixels per user unit of the document
    std::map<std::string, xmlNode*> filters;
    std::map<std::string, int> uses;
    double functions = 0;  // weight of the filter functions found
    std::string refusal;

    // Work per pixel of one primitive.
    double primitive(xmlNode* fe, bool boxUnits) {
        const char* name = reinterpret_cast<const char*>(fe->name);
        double v[2] = {0, 0};
        if (std::strcmp(name, "feConvolveMatrix") == 0) {
            const int n = numbers(text(fe, "order"), v);
            const double x = n == 0 ? 3 : v[0], y = n == 2 ? v[1] : x;
            const double cells = x * y;
            if (!(cells <= kMaxKernelCells)) {
                char why[120];
                std::snprintf(why, sizeof why, "a convolution kernel of %g x %g cells (at most %g)", x, y,
                              kMaxKernelCells);
                refusal = why;
            }
            return std::max(cells, 1.0);
        }
        if (std::strcmp(name, "feMorphology") == 0) {
            const int n = numbers(text(fe, "radius"), v);
            double r[2] = {n == 0 ? 0 : v[0], n == 2 ? v[1] : (n == 0 ? 0 : v[0])};
            for (double& x : r) {
                x = boxUnits ? kMorphologyRadiusCap : std::fabs(x) * docScale;
                if (!(x <= kMorphologyRadiusCap))
                    x = kMorphologyRadiusCap;
            }
            return (2 * std::ceil(r[0]) + 1) * (2 * std::ceil(r[1]) + 1);
        }
        if (std::strcmp(name, "feTurbulence") == 0) {
            const double octaves = numbers(text(fe, "numOctaves"), v) == 0 ? 1 : v[0];
            return 9 * (octaves >= 1 ? std::min(octaves, 1e9) : 1.0);
        }
        if (std::strcmp(name, "feGaussianBlur") == 0 || std::strcmp(name, "feDropShadow") == 0)
            return 16;
        return 8;
    }

    // Work per pixel of one use of a filter.
    double filter(xmlNode* f, int depth) {
        double sum = 0;
        bool any = false;
        const bool boxUnits = text(f, "primitiveUnits") == "objectBoundingBox";
        for (xmlNode* c = f->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && std::strncmp(reinterpret_cast<const char*>(c->name), "fe", 2) == 0) {
                sum += primitive(c, boxUnits);
                any = true;
            }
        if (any || depth >= kMaxFilterLinks)
            return sum;
        const std::string href = text(f, "href");
        if (href.size() < 2 || href[0] != '#')
            return sum;
        const auto it = filters.find(href.substr(1));
        return it == filters.end() || it->second == f ? sum : filter(it->second, depth + 1);
    }

    void walk(xmlNode* node) {
        for (xmlNode* n = node; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (named(n, "filter")) {
                const std::string id = text(n, "id");
                if (!id.empty())
                    filters[id] = n;
            }
            filterValue(text(n, "filter"), uses, functions);
            styleText(text(n, "style"), uses, functions);
            if (named(n, "style")) {
                xmlChar* sheet = xmlNodeGetContent(n);
                if (sheet)
                    styleText(reinterpret_cast<const char*>(sheet), uses, functions);
                releaseXml(sheet);
            }
            walk(n->children);
        }
    }
};

// The document as the library will read it (entities expanded as it expands
// them, so that none hides a number from the checks), for its filters.
class FilterDocument {
public:
    FilterDocument(const char* data, size_t length) {
        if (length <= size_t(INT_MAX))
            m_doc = xmlReadMemory(data, int(length), nullptr, nullptr,
                                  XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (m_doc)
            m_scan.walk(xmlDocGetRootElement(m_doc));
    }
    ~FilterDocument() {
        if (m_doc)
            xmlFreeDoc(m_doc);
    }
    FilterDocument(const FilterDocument&) = delete;
    FilterDocument& operator=(const FilterDocument&) = delete;

    // The filter work per pixel of the picture (every filter weighted by the
    // uses found, at least one, and the filter functions of the filter
    // properties) at docScale pixels per user unit; false with
    // the reason when a filter is one the library cannot take.
    bool Weigh(double docScale, double& weight, std::string& refusal) {
        weight = 0;
        if (!m_doc) {
            refusal = "the document is no well-formed XML";
            return false;
        }
        m_scan.docScale = docScale;
        m_scan.refusal.clear();
        weight = m_scan.functions;
        for (const auto& [id, node] : m_scan.filters) {
            const auto used = m_scan.uses.find(id);
            weight += m_scan.filter(node, 0) * (used == m_scan.uses.end() ? 1 : used->second);
            if (!m_scan.refusal.empty())
                break;
        }
        refusal = m_scan.refusal;
        return refusal.empty();
    }

private:
    xmlDoc* m_doc = nullptr;
    FilterScan m_scan;
};

}  // namespace

TSvgImage::~TSvgImage() {
    if (m_handle)
        g_object_unref(static_cast<RsvgHandle*>(m_handle));
}

TSvgImage* TSvgImage::Parse(const char* text, size_t length, std::string* refusal) {
    if (!text || length == 0)
        return nullptr;
    if (!BrnLazyLoad(brnLazySvg)) {
        if (refusal)
            *refusal = "the SVG libraries cannot be loaded";
        return nullptr;
    }
    // The library aborts the process on some filters while it reads them:
    // they are refused before it sees them.
    FilterDocument filters(text, length);
    double weight = 0;
    std::string why;
    if (!filters.Weigh(1, weight, why)) {
        if (refusal)
            *refusal = why;
        return nullptr;
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text), gsize(length), &error);
    if (!handle) {
        if (error)
            g_error_free(error);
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
    // The work of the filters at the document's own scale.
    double scale = 1;
    {
        gboolean hasWidth, hasHeight, hasViewBox;
        RsvgLength lw, lh;
        RsvgRectangle box{0, 0, 0, 0};
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &box);
        if (hasViewBox && box.width > 0 && box.height > 0)
            scale = std::max(w / box.width, h / box.height);
    }
    if (!filters.Weigh(scale, weight, why)) {
        if (refusal)
            *refusal = why;
        g_object_unref(handle);
        return nullptr;
    }
    auto* image = new TSvgImage;
    image->m_filterWeight = weight;
    image->m_handle = handle;
    image->width = w;
    image->height = h;
    return image;
}

bool TSvgImage::Rasterize(double scale, unsigned char* rgba, int w, int h, int stride, std::string* refusal) const {
    if (!rgba || w <= 0 || h <= 0 || stride < w * 4)
        return false;
    const double work = double(w) * double(h) * m_filterWeight;
    if (work > kMaxFilterWork) {
        if (refusal) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "its filters would take %.0f million pixel steps at %d x %d (at most %.0f million)",
                          work / 1e6, w, h, kMaxFilterWork / 1e6);
            *refusal = why;
        }
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, width * scale, height * scale};
    GError* error = nullptr;
    const bool ok = rsvg_handle_render_document(static_cast<RsvgHandle*>(m_handle), cr, &viewport, &error);
    if (error)
        g_error_free(error);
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
