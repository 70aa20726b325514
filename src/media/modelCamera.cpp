/*
 * Builds the view and projection of an eye circling a point on the vertical axis. The setters only
 * store values and raise flags; Update computes the eye and view, and HasChanged reports and
 * clears the flags.
 */
#include "media/modelCamera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "graphics/graphicsSubSystem.h"

namespace {

constexpr float kFocalScale = 1.7925909757614136f;

// NaN on either side counts as a change.
bool differs(float a, float b) { return !(a == b); }

}  // namespace

glm::mat4 ModelProjection(bool flipY) {
    glm::mat4 p(0.0f);
    p[0][0] = kFocalScale;
    p[1][1] = flipY ? -kFocalScale : kFocalScale;
    // At eye distance 1 z/w is (2 - 3) / 1 = -1, at distance 3 it is (6 - 3) / 3 = 1.
    p[2][2] = -2.0f;
    p[2][3] = -1.0f;
    p[3][2] = -3.0f;
    return p;
}

Camera::Camera(float height, float angle)
    : m_projection(ModelProjection(g_subSys && g_subSys->renderTargetsUpright)), m_height(height), m_angle(angle) {}

void Camera::SetHeight(float height) {
    if (differs(height, m_height))
        m_heightChanged = true;
    m_height = height;
}

void Camera::SetAngle(float angle) {
    if (differs(angle, m_angle))
        m_angleChanged = true;
    m_angle = angle;
}

void Camera::Update() {
    float a = m_angle;
    // At 90 degrees the line of sight would be parallel to m_up, and lookAt could not derive a
    // sideways axis.
    if (a >= 90.0f)
        a = 89.0f;
    else if (a <= -90.0f)
        a = -89.0f;
    const double t = -static_cast<double>(a) * M_PI / 180.0;
    m_position =
        glm::vec3(0.0f, m_height + 2.0f * static_cast<float>(std::sin(t)), 2.0f * static_cast<float>(std::cos(t)));
    m_view = glm::lookAt(m_position, glm::vec3(0.0f, m_height, 0.0f), m_up);
}

bool Camera::HasChanged() {
    const bool changed = m_angleChanged || m_heightChanged;
    m_angleChanged = m_heightChanged = false;
    return changed;
}

Light::Light(const glm::vec3& position, const glm::vec4& ambient, const glm::vec4& diffuse)
    : m_position(position.x, -position.y, position.z), m_ambient(ambient), m_diffuse(diffuse) {}
