// Polyline tessellator: turns points with a colour and a weight each into
// anti-aliased triangles: a solid core of half-width t with, on each side, a
// fade band of width r ending in alpha 0, so edges look smooth without
// multisampling. Polylines, two-point segments and cubic Bezier chains, with
// miter/bevel/round joints, butt/round/square caps, optional feathering and
// per-point colours and weights.
//
// Public entry points and option records live in VASEr, the rest in
// VASEr::VASErin. Option records are plain structures passed by pointer; a
// null pointer means all defaults. Triangles either go to the graphics backend
// at once (through VASEr::backend::TPolylineTarget) or are collected into a
// vertex_array_holder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VASEr {

struct Vec2 {
    double x, y;
};

// Components nominally 0..1, not premultiplied.
struct Color {
    float r, g, b, a;
};

namespace VASErin {
class vertex_array_holder;
}
using VASErin::vertex_array_holder;

struct polyline_output {
    bool outline_triangles;  // also outline every triangle (for inspection)
    bool reserved;
    bool collect;  // append to holder instead of drawing
    vertex_array_holder* holder;
};

struct polyline_opt {
    polyline_output* output;
    signed char joint_kind;  // 0 miter, 1 bevel, 2 round
    // 0 butt, 1 round, 2 square, 3 butt not drawn inwards; plus 10 (no last
    // cap), 20 (no first cap) or 30 (neither).
    signed char cap_kind;
    bool feathered;
    double feather_scale;
    bool plain_caps;  // cap vectors not scaled by feather_scale
    bool plain_core;  // fade width not scaled by feather_scale
};

struct gradient_stop {
    double position;
    char kind;  // 1 colour and alpha, 2 colour only, 3 alpha only, 4 weight
    union {
        Color color;    // kinds 1 to 3 (kind 3 uses the alpha)
        double weight;  // kind 4
    };
};

struct gradient {
    gradient_stop* stops;  // ordered by position
    int stop_count;        // fewer than 2 means no gradient
    char unit;             // 0: fractions of the path length, 1: lengths
};

struct polybezier_opt {
    const polyline_opt* line_options;  // null: bevel joints, everything else zero
};

void polyline(const Vec2* P, const Color* C, const double* W, int N, const polyline_opt* opt);
void polyline(const Vec2* P, Color C, double W, int N, const polyline_opt* opt);
void polyline(const Vec2* P, const Color* C, double W, int N, const polyline_opt* opt);
void polyline(const Vec2* P, Color C, const double* W, int N, const polyline_opt* opt);

void segment(Vec2 P1, Vec2 P2, Color C1, Color C2, double W1, double W2, const polyline_opt* opt);
void segment(Vec2 P1, Vec2 P2, Color C, double W, const polyline_opt* opt);
void segment(Vec2 P1, Vec2 P2, Color C1, Color C2, double W, const polyline_opt* opt);
void segment(Vec2 P1, Vec2 P2, Color C, double W1, double W2, const polyline_opt* opt);

void polybezier(const Vec2* P, const gradient* g, int N, const polybezier_opt* opt);
void polybezier(const Vec2* P, Color C, double W, int N, const polybezier_opt* opt);

vertex_array_holder* new_array_holder();
void clear_array_holder(vertex_array_holder* h);
void draw_array_holder(vertex_array_holder* h);
int array_holder_getCount(vertex_array_holder* h);
void delete_array_holder(vertex_array_holder* h);

namespace renderer {
struct Image {
    unsigned char* buf;
    int width;
    int height;
};
void init();
void before();
void after();
Image get_image();  // no image: all zero
}  // namespace renderer

// ---------------------------------------------------------------------------
// The narrow call into the graphics backend. The renderer installs its
// implementation with set_target(); with none installed, drawing does nothing.
namespace backend {

// One vertex attribute stream.
struct VertexArray {
    int location;
    int offset;  // bytes into a vertex
    int stride;  // bytes per vertex
    int components;
    int type;  // 1 unsigned byte normalised to 0..1, 4 float
    bool flag;
};

class TPolylineTarget {
public:
    virtual ~TPolylineTarget() = default;
    // Blend factor codes of the renderer (5 source alpha, 6 one minus source
    // alpha); srcAlpha 0 means the alpha factors equal the colour factors.
    virtual void SetBlendMode(int src, int dst, int srcAlpha, int dstAlpha) = 0;
    // Makes the renderer's per-vertex-colour shader current (attributes
    // "position", 2 floats, and "color", 4 normalised bytes).
    virtual void UseVertexColorShader() = 0;
    virtual int GetAttrib(const char* name) = 0;
    virtual void ClearTextureSlot(int slot) = 0;
    // Binds an index list drawing the n triangles of a strip of n + 2 vertices.
    virtual void BindTriStripIndizesBuffer(unsigned long n) = 0;
    // Uploads into the next draw buffer and makes it the current vertex buffer.
    virtual void UploadVertices(int bytes, const float* data) = 0;
    virtual void SetupArrays(const VertexArray& a, const VertexArray& b) = 0;
    virtual void DrawArraysTriangles(int first, int count) = 0;
    virtual void DrawIndexedTriangles(int first, int count) = 0;
};

void set_target(TPolylineTarget* target);
TPolylineTarget* get_target();

void vah_draw(vertex_array_holder& vah);
void polyline(const Vec2* P, Color C, double W, int N, const polyline_opt* opt);
void swap_pixel(unsigned char* buf, int w, int x1, int y1, int x2, int y2);

}  // namespace backend

// ---------------------------------------------------------------------------
namespace VASErin {

const double kNegligible = 0.00000000001;  // below this a value is negligible

struct Point {
    double x = 0, y = 0;

    Point() = default;
    Point(double ax, double ay) : x(ax), y(ay) {}
    Point(const Vec2& v) : x(v.x), y(v.y) {}
    operator Vec2() const { return Vec2{x, y}; }

    Point operator+(const Point& b) const { return Point(x + b.x, y + b.y); }
    Point operator-(const Point& b) const { return Point(x - b.x, y - b.y); }
    Point operator-() const { return Point(-x, -y); }
    Point operator*(double k) const { return Point(x * k, y * k); }
    Point& operator+=(const Point& b) {
        x += b.x;
        y += b.y;
        return *this;
    }
    Point& operator-=(const Point& b) {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    Point& operator*=(double k) {
        x *= k;
        y *= k;
        return *this;
    }
    bool operator==(const Point& b) const { return x == b.x && y == b.y; }

    double length() const;
    // Divides by the length, or by 1.0 when the length is negligible; returns the length.
    double normalize();
    // The normal (-y, x).
    void perpen();
    // Each component is negated where its sign differs from that of the same component of z.
    void follow_signs(const Point& z);
    bool is_zero() const;
    static double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y; }
    static double distance_squared(const Point& a, const Point& b);
    static Point mid(const Point& a, const Point& b) { return Point((a.x + b.x) * 0.5, (a.y + b.y) * 0.5); }
    // Line A0-A1 against line B0-B1: 0 parallel, 1 crossing within both, 2
    // coincident, 3 outside A only, 4 outside B only, 5 outside both.
    static int intersect(const Point& A0, const Point& A1, const Point& B0, const Point& B1, Point& out,
                         double* ua = nullptr, double* ub = nullptr);
};

inline bool negligible(double v) { return -kNegligible < v && v < kNegligible; }

struct polyline_inopt {
    bool one_color;   // every point uses colour [0]
    bool one_weight;  // every point uses weight [0]
    bool no_first_cap;
    bool no_last_cap;
    bool joined_first;      // the run starts at the middle of its first segment
    bool joined_last;       // the run ends at the middle of its last segment
    const double* lengths;  // entry k: length of the segment ending at point k
};

struct polyline_buffer;
struct polybezier_inopt {
    bool evaluate_only;             // build the points, draw nothing
    const polyline_buffer* target;  // copied in before the new points
};

// One point of a joint or segment; vectors are relative to the point.
struct st_polyline {
    Point miter_core;  // to the outer corner of the core at a joint
    Point miter_fade;  // fade extension of miter_core
    Point core;        // t times the outgoing unit normal, outer side
    Point fade;        // r times the same normal
    Point outstep;     // unit direction of the segment, maybe shortened
    Point in_core;     // core vector of the incoming segment
    Point in_fade;     // fade vector of the incoming segment
    float core_width = 0;
    float fade_width = 0;
    bool core_cut = false;   // the inner core corner was cut
    bool fade_cut = false;   // the inner fade corner was cut
    bool cut_first = false;  // the cut lies on the first half of the joint
    Point cut_point;         // absolute
    Point fade_cut_point;    // absolute
    float cut_param = 0;     // position of the cut along the cut edge, 0..1
    bool fade_cut_inside = false;
    signed char joint = 0;  // joint kind here, or cap kind at an end point
};

struct st_anchor {
    Point points[3];
    Color colors[3];
    double weights[3];
    Point cap_start, cap_end;
    st_polyline lines[3];
    vertex_array_holder* holder = nullptr;
};

struct st_knife_cut {
    Point kept[4];
    Color kept_colors[4];
    Point cut[4];
    Color cut_colors[4];
    int kept_count = 0;  // 0, 3 or 4
    int cut_count = 0;
};

// A growable list of vertices: x, y and a packed colour word (stored in the
// third float's bits) per vertex, 12 bytes each.
class vertex_array_holder {
public:
    int count = 0;
    int mode = 4;  // 4 triangle list, 5 triangle strip
    bool repeat_next = false;
    std::vector<float> data;

    static constexpr int kTriangles = 4;
    static constexpr int kStrip = 5;

    void set_mode(int m) { mode = m; }
    void clear();
    int push(const Point& p, const Color& c, bool transparent = false);
    void push3(const Point& p0, const Point& p1, const Point& p2, const Color& c0, const Color& c1, const Color& c2,
               bool t0 = false, bool t1 = false, bool t2 = false);
    void push(const vertex_array_holder& other);
    Point get(int i) const;
    Color get_color(int i) const;
    uint32_t get_word(int i) const;
    void move(int a, int b);
    void replace(int i, const Point& p, const Color& c);
    void repeat_last_push();
    void jump();
    Point get_relative_end(int k = -1) const;
    void swap(vertex_array_holder& other);
    void draw();
    void draw_triangles();
};

// Working holders, fresh in state but keeping their storage: taken from a
// per-thread stack for the scope of one run or joint and given back on exit
// (a stack, since outlining a run's triangles tessellates again meanwhile).
class ScratchHolders {
public:
    explicit ScratchHolders(size_t n);
    ~ScratchHolders();
    ScratchHolders(const ScratchHolders&) = delete;
    ScratchHolders& operator=(const ScratchHolders&) = delete;
    vertex_array_holder& operator[](size_t i);

private:
    size_t m_first;
    size_t m_count;
};

// Packs a colour the way vertices store it: byte 0 red .. byte 3 alpha.
uint32_t pack_color(const Color& c, bool transparent);

void determine_t_r(double w, double& t, double& R);
double get_PLJ_round_dangle(float t, float r);
void make_T_R_C(Point& P1, Point& P2, Point* T, Point* R, Point* D, double w, const polyline_opt& opt, double* r,
                double* t, float* length, bool snap);
void poly_point_inter(const Point* P, const Color* C, const double* W, const polyline_inopt* inopt, Point& p, Color& c,
                      double t, double& w, int i);
void polyline(const Vec2* P, const Color* C, const double* W, int N, const polyline_opt* opt,
              const polyline_inopt* inopt);
void polyline_exact(const Point* P, const Color* C, const double* W, int N, const polyline_opt* opt,
                    const polyline_inopt* inopt);
void polyline_approx(const Point* P, const Color* C, const double* W, int N, const polyline_opt* opt,
                     const polyline_inopt* inopt);
void polyline_range(const Point* P, const Color* C, const double* W, int N, const polyline_opt* opt,
                    const polyline_inopt* inopt, int from, int to, bool approx);
void segment(st_anchor& A, const polyline_opt* opt, bool cap_first, bool cap_last, signed char end_cap = -1);
void segment_late(const Point* P, const Color* C, st_polyline* lines, vertex_array_holder& holder, Point cap_start,
                  Point cap_end);
void inner_arc(vertex_array_holder& holder, const Point& P, const Color& C, const Color& C2, float step, float angle1,
               float angle2, float r, float r2, bool skip_ends, const Point* fan_point);
void vectors_to_arc(vertex_array_holder& holder, const Point& P, const Color& C, const Color& C2, Point A, Point B,
                    float step, float r, float r2, bool skip_ends, const Point* fan_point);

// Returns 1 when the joint was built, 0 when drawn as separate segments.
int anchor(st_anchor& A, const polyline_opt* opt, bool cap_first, bool cap_last);
void anchor_late(const Point* P, const Color* C, st_polyline* L, vertex_array_holder& h, Point cap_start,
                 Point cap_end);
void anchor_cap(const Point* P, const Color* C, st_polyline* L, vertex_array_holder& h, Point cap_start, Point cap_end);
// Cuts the triangle held in cut.kept[0..2] along the line K1-K2; the side of
// Kout is cut away. Returns the number of corners on the cut side (0..3).
int triangle_knife_cut(const Point& K1, const Point& K2, const Point& Kout, const Color* KC1, const Color* KC2,
                       st_knife_cut& cut);
void vah_knife_cut(vertex_array_holder& h, const Point& K1, const Point& K2, const Point& Kout);
void vah_N_knife_cut(vertex_array_holder& in, vertex_array_holder& out, const Point* K1, const Point* K2,
                     const Point* Kout, const Color* KC1, const Color* KC2, int N);
void same_side_of_line(Point& z, const Point& ref, const Point& a, const Point& b);

// The points of a flattened path.
struct polyline_buffer {
    std::vector<Vec2> points;
    std::vector<Color> colors;
    std::vector<double> weights;
    std::vector<double> lengths;  // entry k: length of the segment ending at k
    int count = 0;
    double length = 0;  // of the whole path

    polyline_buffer() { lengths.push_back(0.0); }
    // False (and no change) when p repeats the last point.
    bool addvertex(const Vec2& p, const Color* c = nullptr, double w = 0.0);
    static void point_cb(void* obj, double x, double y);
};

extern const Color default_color;

using bezier_callback = void (*)(void* obj, double x, double y);
void recursive_bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      unsigned level, double angle_tolerance, double cusp_limit, double distance_tolerance_square,
                      bezier_callback callback, void* object);
void curve4_div(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                double approximation_scale, double angle_tolerance, double cusp_limit, bezier_callback callback,
                void* object);
double calc_sq_distance(double x1, double y1, double x2, double y2);
void polybezier(const Vec2* P, const gradient* g, int N, const polybezier_opt* opt, const polybezier_inopt* inopt);
void gradient_apply(const gradient* g, Color* C, double* W, const double* L, int n, double total);
double grad_getstep(double a, double b, double t, double d);

// ---- colour utilities ----
void RGBtoHSV(float r, float g, float b, float* h, float* s, float* val);
// Hue in degrees; any hue, 360 included, wraps onto 0..360.
void HSVtoRGB(float* r, float* g, float* b, float h, float s, float val);
// 1 green, 2 blue, any other index red.
float& Color_get(Color& c, int i);
bool Color_valid_range(float x);
Color Color_between(const Color& a, const Color& b, float t);
float color_max(float a, float b, float c);
float color_min(float a, float b, float c);
void sRGBtolinear(Color& c, bool exact);
void lineartosRGB(Color& c, bool exact);

}  // namespace VASErin
}  // namespace VASEr

// The same HSV conversions outside the tessellator's namespaces.
void RGBtoHSV(float r, float g, float b, float* h, float* s, float* val);
void HSVtoRGB(float* r, float* g, float* b, float h, float s, float val);
uint32_t RGBA_INT(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
