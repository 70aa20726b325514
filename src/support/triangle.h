// The triangle of the walkable-area triangulation: three vertices owned by
// the triangulation (shared between neighbouring triangles), and room for the
// doubled signed area that point-in-triangle tests compute once and keep.
// Header-only and free of any library.
#pragma once

namespace brntri {

// A triangulation vertex in scene coordinates.
struct Point {
    double x = 0.0;
    double y = 0.0;

    Point() = default;
    Point(double px, double py) : x(px), y(py) {}
};

class Triangle {
public:
    Triangle() = default;
    // The triangle refers to the points; their owner keeps them alive.
    Triangle(Point* a, Point* b, Point* c) : m_points{a, b, c} {}

    // Vertex 0, 1 or 2; null for any other index.
    Point* GetPoint(int index) const { return index >= 0 && index < 3 ? m_points[index] : nullptr; }

    // The doubled signed area, truncated toward zero, once someone stored it.
    bool HasDoubledArea() const { return m_hasDoubledArea; }
    double GetDoubledArea() const { return m_doubledArea; }
    void SetDoubledArea(double area) const {
        m_doubledArea = area;
        m_hasDoubledArea = true;
    }

private:
    Point* m_points[3] = {nullptr, nullptr, nullptr};
    // A cache of a value derived from the points, so it may change on a
    // const triangle.
    mutable double m_doubledArea = 0.0;
    mutable bool m_hasDoubledArea = false;
};

}  // namespace brntri
