// The camera and the light of a 3D model: the camera orbits the model's
// vertical axis at distance 2 and gives the projection and view of every 3D
// pass; the light gives the direction and colours of the lit shaders.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class Camera {
public:
    Camera(float height, float angle);

    void SetHeight(float height);
    void SetAngle(float angle);
    float GetHeight() const { return m_height; }
    float GetAngle() const { return m_angle; }
    glm::vec3 GetPosition() const { return m_position; }
    // Eye and view from height and angle (the angle held within +-89).
    void Update();
    // True once after a change of height or angle (and after construction).
    bool HasChanged();
    glm::mat4 GetProjectionMatrix() const { return m_projection; }
    glm::mat4 GetViewMatrix() const { return m_view; }

private:
    glm::vec3 m_position{0.0f, 0.0f, 0.0f};
    glm::vec3 m_up{0.0f, 1.0f, 0.0f};
    glm::mat4 m_projection{0.0f};
    glm::mat4 m_view{1.0f};
    float m_height = 0.0f;
    float m_angle = 0.0f;
    bool m_angleChanged = true;
    bool m_heightChanged = true;
};

// The position is kept with its y negated (the models' y axis points down).
class Light {
public:
    Light(const glm::vec3& position, const glm::vec4& ambient, const glm::vec4& diffuse);
    void SetPosition(const glm::vec3& position) { m_position = glm::vec3(position.x, -position.y, position.z); }
    void SetAmbient(const glm::vec4& colour) { m_ambient = colour; }
    void SetDiffuse(const glm::vec4& colour) { m_diffuse = colour; }
    glm::vec3 GetPosition() const { return m_position; }
    glm::vec4 GetAmbient() const { return m_ambient; }
    glm::vec4 GetDiffuse() const { return m_diffuse; }

private:
    glm::vec3 m_position;
    glm::vec4 m_ambient;
    glm::vec4 m_diffuse;
};

// The projection every model camera uses: aspect 1, near 1, far 3, focal
// scale 1.79259; flipped vertically for backends with an upright target origin.
glm::mat4 ModelProjection(bool flipY);
