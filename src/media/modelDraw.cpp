// Drawing a 3D model into its 1024 x 1024 target: the per-frame refresh from
// the outfit's fields, the mesh passes and the effect passes (toon, shadows,
// outline, ambient occlusion), and the rectangle the game places it by.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <assimp/scene.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "base/randomgen.h"
#include "base/wxlog.h"
#include "data/schema/character.h"
#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/pictures/picture.h"
#include "media/model.h"
#include "media/modelAnimator.h"
#include "media/modelCamera.h"
#include "media/modelShared.h"

using namespace modelshared;

namespace {

// The low byte is red, and alpha is always 1: 0x0080ff gives red 1.0, green 128 / 255 = 0.502 and
// blue 0.
glm::vec4 colourOf(int word) {
    return glm::vec4(static_cast<float>(word & 0xff) / 255.0f, static_cast<float>((word >> 8) & 0xff) / 255.0f,
                     static_cast<float>((word >> 16) & 0xff) / 255.0f, 1.0f);
}

}  // namespace

// Fills a slot once. A shader that fails to compile stays in its slot, so later calls just return
// its IsCreated and neither compile nor log again.
bool Model::makeShader(TShader*& slot, const char* file, const char* name) {
    if (slot)
        return slot->IsCreated();
    slot = g_subSys ? g_subSys->CreateShader() : nullptr;
    if (!slot || !slot->Compile(file) || !slot->IsCreated()) {
        BRN_LOG(wxLOG_Warning, L"Error creating shader %s for model \"%s\".", wxString(name), m_path);
        return false;
    }
    return true;
}

// A resource the frame may still use is kept until the next Update, after the
// frame that used it has been shown.
void Model::releaseShader(TShader*& slot) {
    if (slot)
        m_pendingShaders.push_back(slot);
    slot = nullptr;
}

void Model::releaseAfterFrame(TFramebuffer*& slot) {
    if (slot)
        m_pendingTargets.push_back(slot);
    slot = nullptr;
}

// The parked pointers were taken out of their slots by the two release methods, so deleting them
// leaves no slot pointing at a dead object.
void Model::releasePending() {
    for (TShader* s : m_pendingShaders)
        delete s;
    for (TFramebuffer* t : m_pendingTargets)
        delete t;
    m_pendingShaders.clear();
    m_pendingTargets.clear();
}

bool Model::HasShader(const char* stem) const {
    const std::pair<const char*, TShader*> all[] = {
        {"3d_diffuse", m_pDiffuseShader},         {"3d_toon", m_pToonShader},
        {"3d_blobshadow", m_pBlobShadowShader},   {"3d_shadowproj", m_pProjectionShadowShader},
        {"3d_geomonly", m_pGeometryOnlyShader},   {"3d_normal", m_pNormalShader},
        {"3d_edge", m_pEdgeDetectionShader},      {"3d_blur", m_pBlurShader},
        {"3d_blurhori", m_pHorizontalBlurShader}, {"3d_blurvert", m_pVerticalBlurShader},
        {"3d_dilation", m_pDilationShader},       {"3d_ao", m_pAmbientOcclusionShader},
    };
    // Tells whether the slot is filled, not whether the shader compiled. An unknown stem gives
    // false.
    for (const auto& [name, shader] : all)
        if (std::strcmp(name, stem) == 0)
            return shader != nullptr;
    return false;
}

void Model::SetRelativeRect(float minX, float maxY, float maxX, float minY) {
    m_relativeRect[0] = minX;
    m_relativeRect[1] = maxY;
    m_relativeRect[2] = maxX;
    m_relativeRect[3] = minY;
}

// Up to width 10 only the edge threshold falls: width 5 gives 2 - 0.965 = 1.035, width 10 gives
// 0.07. Beyond that the threshold stays and passes are added: width 30 gives 5 + 10 = 15, of which
// Draw uses the 10 above five as dilation steps. Width 11 still gives 5, as the division drops the
// remainder.
void Model::SetContourWidth(int width) {
    int w = width <= 0 ? 1 : std::min(width, 100);
    if (w <= 10) {
        m_contourPasses = 5;
        m_edgeThreshold = 2.0f - 1.93f * static_cast<float>(w) / 10.0f;
    } else {
        m_contourPasses = 5 + (w - 10) / 2;
        m_edgeThreshold = 0.07f;
    }
}

// A percentage: 50 gives strength 250, anything above 100 stays at 500, and zero or less switches
// the effect off.
void Model::SetAmbientOcclusionVisibility(int value) {
    const float q = static_cast<float>(value) / 100.0f;
    m_occlusion = q > 0.0f;
    m_occlusionStrength = !m_occlusion ? 0.0f : (q > 1.0f ? 500.0f : q * 500.0f);
}

// Before the first Update there is no camera, so these fall back to the unflipped projection and
// an identity view.
glm::mat4 Model::projection() const { return m_camera ? m_camera->GetProjectionMatrix() : ModelProjection(false); }
glm::mat4 Model::view() const { return m_camera ? m_camera->GetViewMatrix() : glm::mat4(1.0f); }

// Relies on m_scale and m_modelMatrix being those of the current Update, since the camera height
// uses the one and CalculateRelativeRect the other.
void Model::setupCameraAndLight() {
    const int angle = m_outfit.GetInt(TTOutfit::OutfitCameraAngle);
    const int height = m_outfit.GetInt(TTOutfit::OutfitCameraHeight);
    // A bad value is only logged here and still handed on; Camera::Update does the limiting of the
    // angle.
    if ((angle < -90 || angle > 90))
        BRN_LOG(
            wxLOG_Warning,
            L"The value for BOutfitCameraAngle is out of the valid range [-90, 90]. The model might not be visible.");
    if ((height < -100 || height > 100))
        BRN_LOG(wxLOG_Warning, L"The value for BOutfitCameraHeight is out of the valid range [-100, 100]. The model "
                               L"might not be visible.");
    if (!m_camera)
        m_camera = new Camera(0.0f, static_cast<float>(angle));
    else
        m_camera->SetAngle(static_cast<float>(angle));
    const float r = std::sqrt(m_boundsMax[1] * m_boundsMax[1] + m_boundsMin[1] * m_boundsMin[1]);
    // The height field is a percentage with its sign turned round, taken of half the scaled
    // vertical extent. With y bounds of -3 and 4, r is 5, so at scale 1 a field of 50 gives 5 *
    // 0.5 * -0.5 = -1.25.
    m_camera->SetHeight(r * m_scale * 0.5f * (static_cast<float>(height) / -100.0f));
    m_camera->Update();
    // A new camera starts with its change flags raised, so the rectangle is also computed the
    // first time. HasChanged clears the flags and may be asked only once per Update.
    if (m_camera->HasChanged())
        CalculateRelativeRect();
    const glm::vec3 position(m_outfit.GetFloat(TTOutfit::OutfitLightPosX), m_outfit.GetFloat(TTOutfit::OutfitLightPosY),
                             m_outfit.GetFloat(TTOutfit::OutfitLightPosZ));
    const glm::vec4 diffuse = colourOf(m_outfit.GetInt(TTOutfit::OutfitLightColor));
    const glm::vec4 ambient = colourOf(m_outfit.GetInt(TTOutfit::OutfitAmbientLightColor));
    if (!m_light) {
        m_light = new Light(position, ambient, diffuse);
    } else {
        m_light->SetPosition(position);
        m_light->SetDiffuse(diffuse);
        m_light->SetAmbient(ambient);
    }
}

// A model that is not loaded is refused silently; one that is loaded but not read is refused with
// a log line.
bool Model::readyFor(const wchar_t* operation) const {
    if (!m_loaded)
        return false;
    if (!m_read)
        BRN_LOG(wxLOG_Info, L"%s error: The model \"%s\" has not yet been read.", operation, m_path);
    return m_read;
}

// Copies the outfit's fields into members and creates or parks the shaders and targets that Draw
// will need. It has to run before Draw, which does nothing until the camera and light exist. The
// steps run in order, and a shader that cannot be made ends the call there, leaving the settings
// of the later steps as the previous Update left them. That is why Draw tests the pointers for
// each effect again.
void Model::Update(int direction) {
    if (!readyFor(L"Update"))
        return;
    // What the last Update switched off has been through a whole frame now.
    releasePending();
    // Direction 0 is a quarter turn, and direction 90 becomes 180 / 180 * pi, a half turn.
    m_rotation = static_cast<float>((direction + 90) / 180.0 * M_PI);
    const float scaleField = static_cast<float>(m_outfit.GetInt(TTOutfit::OutfitModelScaleFactor)) / 100.0f;
    // Only a negative field falls back to 1; zero is kept as zero.
    m_scale = scaleField < 0.0f ? 1.0f : scaleField;
    const float* mn = m_boundsMin;
    const float* mx = m_boundsMax;
    const float rx = std::sqrt(mx[0] * mx[0] + mn[0] * mn[0]);
    const float ry = std::sqrt(mx[1] * mx[1] + mn[1] * mn[1]);
    const float rz = std::sqrt(mx[2] * mx[2] + mn[2] * mn[2]);
    const float length = std::sqrt(rx * rx + ry * ry + rz * rz);
    // Divides by the length of the three extents, so models of different size come out alike.
    // Extents of 1, 2 and 2 have length 3, giving s = 1/3 at scale 1. A model without extent skips
    // the division.
    const float s = length > 0.0f ? m_scale / length : m_scale;
    const float a = m_rotation;
    // Applied from the right: scale with y mirrored, turn about the vertical axis, then lift. With
    // the extents 1, 2 and 2 at scale 1 the lift is 0.5 * 1/3 * 2 = 0.333.
    m_modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.5f * s * m_scale * ry, 0.0f)) *
                    glm::rotate(glm::mat4(1.0f), a, glm::vec3(0.0f, 1.0f, 0.0f)) *
                    glm::scale(glm::mat4(1.0f), glm::vec3(s, -s, s));

    // Half the smaller of the two horizontal extents, divided by the scale; a scale of zero counts
    // as 1 to keep the division defined.
    m_shadowHalfSize = std::min(rz, rx) / (2.0f * (m_scale != 0.0f ? m_scale : 1.0f));
    const float h = m_shadowHalfSize;
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int v = 0; v < 4; ++v) {
        // The corners lie flat at height 0. A vertex of the second array is six floats long, so
        // copying four leaves its two texture coordinates as they were.
        const float p[4] = {corners[v][0], 0.0f, corners[v][1], 1.0f};
        std::memcpy(&g_vShadowVertices[v * 4], p, sizeof p);
        std::memcpy(&g_vShadowVerticesTexcoords[v * 6], p, sizeof p);
    }
    if (m_shadowQuad)
        m_shadowQuad->Update(96, g_vShadowVerticesTexcoords);

    m_shadowMode = m_outfit.GetInt(TTOutfit::OutfitModelShadow);
    m_shadowVisibility = static_cast<float>(std::abs(m_outfit.GetInt(TTOutfit::OutfitModelShadowVisibility))) / 100.0f;
    // Mode 1 is the blob shadow and mode 2 the projected one; with any other value the shaders of
    // both are parked.
    if (m_shadowMode == 1) {
        if (!makeShader(m_pBlobShadowShader, "3d_blobshadow.bin", "m_pBlobShadowShader"))
            return;
    } else {
        releaseShader(m_pBlobShadowShader);
    }
    if (m_shadowMode == 2) {
        if (!m_pProjectionShadowShader) {
            if (!makeShader(m_pProjectionShadowShader, "3d_shadowproj.bin", "m_pProjectionShadowShader") ||
                !makeShader(m_pGeometryOnlyShader, "3d_geomonly.bin", "m_pGeometryOnlyShader"))
                return;
        }
    } else {
        releaseShader(m_pProjectionShadowShader);
        releaseShader(m_pGeometryOnlyShader);
    }

    // Must follow the scale and the model matrix above, which the camera height and the relative
    // rectangle are computed from.
    setupCameraAndLight();

    m_toon = m_outfit.GetBool(TTOutfit::OutfitModelUseToonShading);
    SetupToonShading(m_outfit.GetInt(TTOutfit::OutfitModelToonNuances));
    if (m_toon) {
        if (!makeShader(m_pToonShader, "3d_toon.bin", "m_pToonShader"))
            return;
    } else {
        releaseShader(m_pToonShader);
    }

    m_outline = m_outfit.GetBool(TTOutfit::OutfitModelShowOutline);
    const glm::vec4 contour = colourOf(m_outfit.GetInt(TTOutfit::OutfitModelOutlineColor));
    std::memcpy(m_contourColour, glm::value_ptr(contour), sizeof m_contourColour);
    SetContourWidth(m_outfit.GetInt(TTOutfit::OutfitModelOutlineWidth));
    if (m_outline) {
        if (!m_pEdgeDetectionShader) {
            if (!makeShader(m_pEdgeDetectionShader, "3d_edge.bin", "m_pEdgeDetectionShader") ||
                !makeShader(m_pBlurShader, "3d_blur.bin", "m_pBlurShader") ||
                !makeShader(m_pDilationShader, "3d_dilation.bin", "m_pDilationShader"))
                return;
        }
    } else {
        releaseShader(m_pEdgeDetectionShader);
        releaseShader(m_pBlurShader);
        releaseShader(m_pDilationShader);
    }

    SetAmbientOcclusionVisibility(m_outfit.GetInt(TTOutfit::OutfitModelAmbientOcclusion));
    if (!m_occlusion) {
        releaseShader(m_pAmbientOcclusionShader);
        releaseShader(m_pHorizontalBlurShader);
        releaseShader(m_pVerticalBlurShader);
        delete m_occlusionPicture;
        m_occlusionPicture = nullptr;
        delete m_occlusionNoise;
        m_occlusionNoise = nullptr;
    } else if (!m_pAmbientOcclusionShader) {
        if (!makeShader(m_pAmbientOcclusionShader, "3d_ao.bin", "m_pAmbientOcclusionShader") ||
            !makeShader(m_pHorizontalBlurShader, "3d_blurhori.bin", "m_pHorizontalBlurShader") ||
            !makeShader(m_pVerticalBlurShader, "3d_blurvert.bin", "m_pVerticalBlurShader"))
            return;
        SetupAmbientOcclusion();
    }

    // An existing target is kept, so calling this on every Update creates nothing new while the
    // effects stay the same.
    auto makeTarget = [](TFramebuffer*& slot, bool nearest, bool depth) {
        if (slot || !g_subSys)
            return;
        slot = g_subSys->CreateFramebuffer();
        slot->Create(nearest, depth, false, kModelTargetSize, kModelTargetSize, false);
    };
    // This target is used in turn by the shadow pass, the raw ambient occlusion and the contour,
    // so it stays as long as one of the three is on.
    if (m_occlusion || m_outline || m_shadowMode == 2)
        makeTarget(m_sceneDepthTarget, false, true);
    else
        releaseAfterFrame(m_sceneDepthTarget);
    // Occlusion needs a second target between its two blurs, and dilation one to alternate with.
    // For an outline alone that starts at width 12, where the passes reach 5 + 2 / 2 = 6.
    if (m_occlusion || (m_outline && m_contourPasses >= 6))
        makeTarget(m_filterTarget, true, false);
    // The normal pass feeds only occlusion and outline, so without both its target and shader go
    // as well.
    if (!m_occlusion && !m_outline) {
        releaseAfterFrame(m_filterTarget);
        releaseAfterFrame(m_normalTarget);
        releaseShader(m_pNormalShader);
        return;
    }
    makeTarget(m_normalTarget, true, true);
    if (!m_pNormalShader) {
        makeShader(m_pNormalShader, "3d_normal.bin", "m_pNormalShader");
    } else if (!m_pNormalShader->IsCreated()) {
        BRN_LOG(wxLOG_Warning, L"Error creating shader m_pNormalShader for model \"%s\".", m_path);
    }
}

// Rebuilds the ramp texture only when the number of nuances differs from the last one, so Update
// can call it unconditionally.
void Model::SetupToonShading(int nuances) {
    if (!m_loaded || nuances == m_toonNuances)
        return;
    m_toonNuances = nuances;
    const std::vector<float> ramp = ToonRamp(nuances);
    delete m_toonRamp;
    m_toonRamp = g_subSys ? g_subSys->CreateTexture() : nullptr;
    if (m_toonRamp) {
        // Float textures take four channels a texel; the shader reads red.
        std::vector<float> texels;
        for (float v : ramp)
            texels.insert(texels.end(), {v, v, v, 1.0f});
        m_toonRamp->CreateFloatTexture(128, 1);
        m_toonRamp->Update(reinterpret_cast<const char*>(texels.data()));
    }
}

// Builds a target-sized noise texture whose texels are random directions of four components.
// Update calls it after the three occlusion shaders have been made, not on each frame.
void Model::SetupAmbientOcclusion() {
    if (!m_loaded || !g_subSys)
        return;
    // The process's own generator: seeding the C library's would change the
    // random sequence of everything else in the player.
    std::vector<unsigned char> noise(size_t(kModelTargetSize) * kModelTargetSize * 4);
    for (size_t i = 0; i < noise.size(); i += 4) {
        double v[4], length = 0.0;
        for (double& x : v) {
            // The shift leaves 31 bits of a 64-bit number, and dividing by 2^31 brings them into
            // the range from 0 up to but not including 1.
            x = static_cast<double>(generator.rand() >> 33) / 2147483648.0;
            length += x * x;
        }
        length = std::sqrt(length);
        for (int k = 0; k < 4; ++k)
            noise[i + k] = static_cast<unsigned char>(length > 0.0 ? v[k] / length * 255.0 : 0.0);
    }
    delete m_occlusionPicture;
    m_occlusionPicture = new TPictureIO();
    delete m_occlusionNoise;
    m_occlusionNoise = g_subSys->CreateTexture();
    m_occlusionNoise->Create(eInterpolationLinear, eInterpolationLinear, false, false, 4, kModelTargetSize,
                             kModelTargetSize);
    m_occlusionNoise->Update(reinterpret_cast<const char*>(noise.data()));
    m_occlusionNoise->SetAddressHandling(eInterpolationLinear, eAddressRepeat, 0, 0, 0, 0);
}

// Renders one frame in a fixed order: pose the nodes, set the matrices shared by the meshes, draw
// the meshes through RenderNode, then add shadow, occlusion and outline to the multisampled
// target, and finally resolve that into m_mainTarget. The effects come after the meshes because
// they read the pictures those passes leave behind. outTick is written only when the model has an
// animator.
void Model::Draw(long timeMs, double ticksPerSecond, int* outTick) {
    if (!readyFor(L"Draw"))
        return;
    if (!g_subSys || !m_camera || !m_light)
        return;
    if (graphics)
        graphics->FlushPolygons();
    m_lastPasses = 0;
    // Starts as an empty area, with the minimum above the maximum. The first mesh sets it; if none
    // is drawn, ApplyFilter recognises it as empty.
    m_filterArea[0] = m_filterArea[1] = kModelTargetSize;
    m_filterArea[2] = m_filterArea[3] = -1;
    // Backends with upright targets count scissor rows the other way round.
    m_filterAreaKnown = !g_subSys->renderTargetsUpright;
    if (m_animator) {
        const int tick = m_animator->UpdateAnimation(timeMs, ticksPerSecond);
        if (outTick)
            *outTick = tick;
    }
    TGraphicsSubSystem& gs = *g_subSys;
    gs.EnableCulling(true);
    gs.EnableDepthTest(true);
    // Toon shading without its shader falls back to the diffuse one.
    m_mainShader = m_toon && m_pToonShader ? m_pToonShader : m_pDiffuseShader;
    const glm::mat4 proj = projection(), viewM = view();
    glm::mat4 mvp = proj * viewM * m_modelMatrix;
    // Both effects need their shaders and targets, because Update may have stopped before making
    // them. RenderNode makes its own tests of the same members.
    const bool normals = (m_occlusion || m_outline) && m_pNormalShader && m_normalTarget;
    const bool projected =
        m_shadowMode == 2 && m_pGeometryOnlyShader && m_pProjectionShadowShader && m_sceneDepthTarget;
    if (projected) {
        const float h = m_camera->GetHeight();
        // Rows (1,0,0,0), (0,0,1,0), (1,-1,1,-2-h), (0,0,0,1), stored by columns.
        glm::mat4 shadowView(1.0f);
        // The view looks at the model from above: x stays x, z becomes the vertical of the
        // picture, and depth is x - y + z - 2 - h. The origin with h = 0 lands at depth -2, the
        // camera's usual distance.
        shadowView[0] = glm::vec4(1, 0, 1, 0);
        shadowView[1] = glm::vec4(0, 0, -1, 0);
        shadowView[2] = glm::vec4(0, 1, 1, 0);
        shadowView[3] = glm::vec4(0, 0, -2.0f - h, 1);
        glm::mat4 shadowMvp = proj * shadowView * m_modelMatrix;
        glm::mat4 model = m_modelMatrix;
        m_pGeometryOnlyShader->Use();
        m_pGeometryOnlyShader->SetMat4("modelMatrix", glm::value_ptr(model));
        m_pGeometryOnlyShader->SetMat4("modelViewProjectionMatrix", glm::value_ptr(shadowMvp));
    }
    if (normals) {
        glm::mat4 model = m_modelMatrix;
        m_pNormalShader->Use();
        m_pNormalShader->SetMat4("modelMatrix", glm::value_ptr(model));
        m_pNormalShader->SetMat4("modelViewProjectionMatrix", glm::value_ptr(mvp));
    }
    {
        glm::mat4 model = m_modelMatrix;
        const glm::vec3 lp = m_light->GetPosition();
        const glm::vec4 amb = m_light->GetAmbient(), dif = m_light->GetDiffuse();
        m_mainShader->Use();
        m_mainShader->SetMat4("modelMatrix", glm::value_ptr(model));
        m_mainShader->SetMat4("modelViewProjectionMatrix", glm::value_ptr(mvp));
        m_mainShader->SetFloat3("lightPosition", lp.x, lp.y, lp.z);
        m_mainShader->SetFloat4("lightAmbientColor", amb.x, amb.y, amb.z, amb.w);
        m_mainShader->SetFloat4("lightDiffuseColor", dif.x, dif.y, dif.z, dif.w);
    }
    // Remembered before the first Bind, so that the caller's target can be bound again at the end.
    TFramebuffer* previous = gs.GetCurrentFramebuffer();
    m_mainTarget->Bind();
    gs.Clear(false);
    m_multisampledTarget->Bind();
    gs.Clear(true);
    if (projected) {
        m_sceneDepthTarget->Bind();
        gs.Clear(true);
    }
    if (normals) {
        m_normalTarget->Bind();
        gs.Clear(true);
    }
    // Besides drawing, this widens m_filterArea mesh by mesh, so it has to finish before the first
    // ApplyFilter.
    if (m_scene && m_scene->mRootNode)
        RenderNode(m_scene->mRootNode);

    // A vertex is 24 bytes: four floats of position, then two of texture coordinates at byte 16.
    // Inputs the shader does not have are skipped, and six indices make the two triangles.
    auto drawShadowQuad = [&](TShader* shader) {
        m_shadowQuad->Bind();
        if (shader->GetAttrib("inPosition") >= 0)
            gs.SetupArray(shader->GetAttrib("inPosition"), 4, 24, 0, 4);
        if (shader->GetAttrib("inTexCoord") >= 0)
            gs.SetupArray(shader->GetAttrib("inTexCoord"), 2, 24, 16, 4);
        m_quadIndices->Bind();
        gs.DrawIndexedTriangles(0, 6);
        ++m_lastPasses;
    };
    if (m_shadowMode == 1 && m_pBlobShadowShader) {
        // Into the frame itself: the resolve would overwrite the main target.
        // The depth test keeps the shadow behind the model.
        m_multisampledTarget->Bind();
        // The quad is flat and the camera can stand above or below it, so it is drawn whichever
        // side it shows.
        gs.EnableCulling(false);
        m_pBlobShadowShader->Use();
        m_pBlobShadowShader->SetMat4("modelViewProjectionMatrix", glm::value_ptr(mvp));
        m_pBlobShadowShader->SetFloat("shadowVisibility", m_shadowVisibility);
        m_pBlobShadowShader->SetFloat("shadowDistance", m_shadowHalfSize);
        drawShadowQuad(m_pBlobShadowShader);
        gs.EnableCulling(true);
    } else if (projected) {
        m_multisampledTarget->Bind();
        gs.EnableCulling(false);
        m_pProjectionShadowShader->Use();
        m_sceneDepthTarget->BindTexture(0);
        m_pProjectionShadowShader->SetInt("_texture", 0);
        // The model scale is equal on x and z, so it can change places with a turn about y, and
        // turning by -m_rotation cancels the rotation within m_modelMatrix. The quad stays still
        // while the shadow picture, drawn with the rotated model, already holds the turn.
        glm::mat4 unrotated = proj * viewM * m_modelMatrix *
                              glm::rotate(glm::mat4(1.0f), -m_rotation, glm::vec3(0, 1, 0)) *
                              glm::scale(glm::mat4(1.0f), glm::vec3(2.0f / m_scale, 1.0f, 2.0f / m_scale));
        m_pProjectionShadowShader->SetMat4("modelViewProjectionMatrix", glm::value_ptr(unrotated));
        m_pProjectionShadowShader->SetFloat("shadowVisibility", m_shadowVisibility);
        m_pProjectionShadowShader->SetFloat("shadowDistance", m_shadowHalfSize);
        drawShadowQuad(m_pProjectionShadowShader);
        gs.EnableCulling(true);
    }

    // Raw occlusion, computed from the depth of the normal pass, goes into m_sceneDepthTarget; the
    // horizontal blur takes it to m_filterTarget, and the vertical blur lays it over the frame.
    // This overwrites the shadow picture, so the projected shadow has to be drawn first.
    if (m_occlusion && normals && m_pAmbientOcclusionShader && m_filterTarget && m_sceneDepthTarget &&
        m_occlusionNoise) {
        m_sceneDepthTarget->Bind();
        gs.SetClearColor(0, 0, 0, 0);
        gs.Clear(false);
        m_pAmbientOcclusionShader->Use();
        m_occlusionNoise->Bind(1);
        m_pAmbientOcclusionShader->SetInt("randomNormalTexture", 1);
        m_pAmbientOcclusionShader->SetFloat("strength", m_occlusionStrength);
        // The target was just cleared to alpha 0, so the source is weighted by 1 and the old
        // content by 0: the first write lands unchanged.
        gs.SetBlendMode(eBlendInvDestAlpha, eBlendDestAlpha, eBlendNone, eBlendNone);
        ApplyFilterDepth(m_pAmbientOcclusionShader, m_normalTarget);
        m_filterTarget->Bind();
        gs.Clear(false);
        ApplyFilter(m_pHorizontalBlurShader, m_sceneDepthTarget);
        // Here the source is added in full and only the frame is dimmed by the source's alpha. The
        // ordinary alpha blending is set again after the blur.
        gs.SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
        m_multisampledTarget->Bind();
        ApplyFilter(m_pVerticalBlurShader, m_filterTarget);
        gs.SetBlendMode(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    }

    if (m_outline && normals && m_pEdgeDetectionShader && m_sceneDepthTarget) {
        const bool dilate = m_contourPasses >= 6 && m_filterTarget && m_pDilationShader;
        // Occlusion and shadow are finished with this target by now, so the contour can reuse it
        // once it is cleared.
        m_sceneDepthTarget->Bind();
        gs.Clear(false);
        TFramebuffer* result = m_sceneDepthTarget;
        if (dilate) {
            m_filterTarget->Bind();
            gs.Clear(false);
            // With dilation the edges go to the filter target first, so that the first step can
            // write to m_sceneDepthTarget.
            result = m_filterTarget;
        }
        m_pEdgeDetectionShader->Use();
        m_pEdgeDetectionShader->SetFloat("size", static_cast<float>(kModelTargetSize));
        m_pEdgeDetectionShader->SetFloat("offset", 1.0f / kModelTargetSize);
        m_pEdgeDetectionShader->SetFloat("threshold", m_edgeThreshold);
        m_pEdgeDetectionShader->SetFloat4("contourColor", m_contourColour);
        gs.SetBlendMode(eBlendInvDestAlpha, eBlendDestAlpha, eBlendNone, eBlendNone);
        ApplyFilterDepth(m_pEdgeDetectionShader, m_normalTarget);
        gs.SetBlendMode(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
        if (dilate) {
            // Each step reads the last result and writes the other target,
            // which it clears first: the contour grows one texel a step.
            for (int step = 0; step < m_contourPasses - 5; ++step) {
                TFramebuffer* source = result;
                TFramebuffer* dest = source == m_filterTarget ? m_sceneDepthTarget : m_filterTarget;
                dest->Bind();
                gs.Clear(false);
                m_pDilationShader->Use();
                m_pDilationShader->SetFloat("size", static_cast<float>(kModelTargetSize));
                m_pDilationShader->SetFloat("offset", 1.0f / kModelTargetSize);
                gs.SetBlendMode(eBlendInvDestAlpha, eBlendDestAlpha, eBlendNone, eBlendNone);
                ApplyFilter(m_pDilationShader, source);
                gs.SetBlendMode(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
                result = dest;
            }
        }
        m_multisampledTarget->Bind();
        gs.SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
        ApplyFilter(m_pBlurShader, result);
        gs.SetBlendMode(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    }

    // Everything so far went to the multisampled target, so the resolve comes after the last
    // effect, and the mipmaps are made from the resolved picture after that.
    m_multisampledTarget->ResolveTo(m_mainTarget);
    if (previous)
        previous->Bind();
    else
        gs.BindBackbuffer();
    if (m_mipmaps)
        m_mainTarget->GenerateMipmaps();
    // ApplyFilter switches both back on when it ends, so they are turned off here, after the last
    // filter.
    gs.EnableCulling(false);
    gs.EnableDepthTest(false);
    if (graphics)
        graphics->SetOffset(0, 0);
    // The area describes only this frame's meshes; a filter applied outside Draw then covers its
    // whole target.
    m_filterAreaKnown = false;
}

// Draws the meshes of the node and of those below it, each into up to three targets: pass 2 for
// the projected shadow, pass 1 for normals and depth, pass 3 for the visible picture. The node's
// own transform comes in only through the bone matrices, as the model matrix is the same for the
// whole tree.
void Model::RenderNode(const aiNode* root) {
    if (!m_loaded || !root || !m_scene)
        return;
    const bool normals = (m_occlusion || m_outline) && m_pNormalShader && m_normalTarget;
    const bool projected = m_shadowMode == 2 && m_pGeometryOnlyShader && m_sceneDepthTarget;
    float bones[kModelBoneMatrices * 16];
    // Depth-first in child order without recursion (the tree's depth comes from the file).
    std::vector<const aiNode*> open{root};
    while (!open.empty()) {
        const aiNode* node = open.back();
        open.pop_back();
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            const unsigned int sceneMesh = node->mMeshes[i];
            // A scene mesh with a negative entry has no counterpart in m_meshes and is skipped.
            if (sceneMesh >= m_meshOfSceneMesh.size() || m_meshOfSceneMesh[sceneMesh] < 0)
                continue;
            const aiMesh* mesh = m_scene->mMeshes[sceneMesh];
            std::memset(bones, 0, sizeof bones);
            if (mesh->HasBones() && m_animator) {
                const auto& list = m_animator->GetBoneMatrices(node, i);
                // GetBoneMatrices hands back its old list when it cannot serve the mesh; a wrong
                // size shows that, and the mesh is left out.
                if (list.size() != mesh->mNumBones)
                    continue;
                // Bones beyond the size of the shader's array are dropped, and slots without a
                // bone stay zero.
                const size_t n = std::min<size_t>(list.size(), kModelBoneMatrices);
                for (size_t b = 0; b < n; ++b) {
                    aiMatrix4x4t<float> t = list[b];
                    // Assimp stores rows while the shaders and glm::make_mat4 take columns.
                    t.Transpose();
                    std::memcpy(&bones[b * 16], &t.a1, 16 * sizeof(float));
                }
            } else {
                for (int k = 0; k < 4; ++k)
                    bones[k * 5] = 1.0f;
            }
            const unsigned int index = static_cast<unsigned int>(m_meshOfSceneMesh[sceneMesh]);
            // Only the matrices filled above are counted, which is one for a mesh without bones;
            // the zeroed ones would give corners with w = 0.
            widenFilterArea(*m_meshes[index], projection() * view() * m_modelMatrix, bones,
                            mesh->HasBones() && m_animator ? std::min<size_t>(mesh->mNumBones, kModelBoneMatrices) : 1);
            if (projected) {
                m_pGeometryOnlyShader->Use();
                m_pGeometryOnlyShader->SetMat4("boneMatrices", kModelBoneMatrices, bones);
                m_sceneDepthTarget->Bind();
                DrawMesh(index, 2);
            }
            if (normals) {
                m_pNormalShader->Use();
                m_pNormalShader->SetMat4("boneMatrices", kModelBoneMatrices, bones);
                m_normalTarget->Bind();
                DrawMesh(index, 1);
            }
            m_mainShader->Use();
            m_mainShader->SetMat4("boneMatrices", kModelBoneMatrices, bones);
            m_multisampledTarget->Bind();
            DrawMesh(index, 3);
        }
        // Pushed in reverse, because the last one pushed is taken first and the children should be
        // drawn in their own order.
        for (unsigned int c = node->mNumChildren; c-- > 0;)
            open.push_back(node->mChildren[c]);
    }
}

// Every skinned vertex is a weighted mean of its bones' transforms of it, so
// it lies within the union of the mesh's rest box moved by each bone.
void Model::widenFilterArea(const Mesh& mesh, const glm::mat4& mvp, const float* bones, size_t boneCount) {
    if (!m_filterAreaKnown)
        return;
    for (size_t b = 0; b < boneCount; ++b) {
        const glm::mat4 m = mvp * glm::make_mat4(bones + b * 16);
        // The three bits of the number choose minimum or maximum per axis: corner 5 is the maximum
        // of x, the minimum of y and the maximum of z.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec4 c = m * glm::vec4((corner & 1) ? mesh.boundsMax[0] : mesh.boundsMin[0],
                                              (corner & 2) ? mesh.boundsMax[1] : mesh.boundsMin[1],
                                              (corner & 4) ? mesh.boundsMax[2] : mesh.boundsMin[2], 1.0f);
            // Written as a negation so that a w that is not a number ends up here too. Once the
            // area is unknown it stays so for the frame, and the filters run over the full target.
            if (!(c.w > 0.0f)) {
                // Behind the eye: the picture of the box is unbounded.
                m_filterAreaKnown = false;
                return;
            }
            // Maps -1 to 1 onto texels: a quotient of 0.5 gives 1.5 * 0.5 * 1024 = 768.
            const float x = (c.x / c.w + 1.0f) * 0.5f * kModelTargetSize;
            const float y = (c.y / c.w + 1.0f) * 0.5f * kModelTargetSize;
            if (!std::isfinite(x) || !std::isfinite(y)) {
                m_filterAreaKnown = false;
                return;
            }
            const float lo = -1.0f, hi = float(kModelTargetSize);
            // Clamped before the conversion, as a float beyond the range of int has no defined
            // result. Rounding down for the minimum and up for the maximum keeps partly covered
            // texels inside.
            m_filterArea[0] = std::min(m_filterArea[0], int(std::floor(std::clamp(x, lo, hi))));
            m_filterArea[1] = std::min(m_filterArea[1], int(std::floor(std::clamp(y, lo, hi))));
            m_filterArea[2] = std::max(m_filterArea[2], int(std::ceil(std::clamp(x, lo, hi))));
            m_filterArea[3] = std::max(m_filterArea[3], int(std::ceil(std::clamp(y, lo, hi))));
        }
    }
}

// Describes the vertex layout for the buffer bound at the time, so DrawMesh binds the vertex
// buffer first. An input the shader does not use has a negative location and is skipped.
void Model::bindMeshInputs(TShader* shader) {
    TGraphicsSubSystem& gs = *g_subSys;
    auto bind = [&](const char* name, int offset, int components, int bytes) {
        const int at = shader->GetAttrib(name);
        if (at >= 0)
            gs.SetupArray(at, components, kModelVertexBytes, offset, bytes);
    };
    bind("inPosition", 0, 4, 4);
    bind("inNormal", 16, 3, 4);
    bind("inBoneIndices", kModelVertexBones, 4, 4);
    bind("inBoneWeights", kModelVertexWeights, 4, 4);
}

// The pass number picks the shader: 1 normals, 2 geometry only, anything else the main shader.
// Only pass 3 sets up textures or colours. The target must already be bound by the caller.
void Model::DrawMesh(unsigned int meshIndex, int pass) {
    if (meshIndex >= m_meshes.size() || !g_subSys)
        return;
    const Mesh& mesh = *m_meshes[meshIndex];
    TShader* shader = pass == 1 ? m_pNormalShader : pass == 2 ? m_pGeometryOnlyShader : m_mainShader;
    if (!shader || !mesh.vertexBuffer || !mesh.indexBuffer)
        return;
    TGraphicsSubSystem& gs = *g_subSys;
    shader->Use();
    mesh.vertexBuffer->Bind();
    if (pass == 3 && m_toon && shader == m_pToonShader && m_toonRamp) {
        m_toonRamp->Bind(1);
        shader->SetInt("toonTexture", 1);
    }
    bindMeshInputs(shader);
    if (pass == 3) {
        // The mesh's material number indexes the textures; a number beyond the list or an empty
        // entry makes the mesh use its vertex colours instead.
        const ModelTexture* texture = mesh.materialIndex < m_textures.size() ? m_textures[mesh.materialIndex] : nullptr;
        if (texture && texture->texture) {
            const int at = shader->GetAttrib("inTexCoord");
            if (at >= 0)
                gs.SetupArray(at, 2, kModelVertexBytes, kModelVertexTexCoord, 4);
            const ModelTexture* second = mesh.hasSecondTexture && mesh.materialIndex < m_secondTextures.size()
                                             ? m_secondTextures[mesh.materialIndex]
                                             : nullptr;
            if (second && second->texture) {
                second->texture->Bind(1);
                shader->SetInt("texture2", 1);
                shader->SetInt("useTexture2", 1);
            } else {
                // A shader keeps its uniform values from one draw to the next, so the flag has to
                // be cleared for this mesh and not just set for others.
                shader->SetInt("useTexture2", 0);
            }
            texture->texture->Bind(0);
            shader->SetInt("_texture", 0);
            shader->SetInt("useTexture", 1);
        } else {
            const int at = shader->GetAttrib("inColor");
            if (at >= 0)
                gs.SetupArray(at, 4, kModelVertexBytes, kModelVertexColour, 1);
            shader->SetInt("useTexture2", 0);
            shader->SetInt("useTexture", 0);
        }
    }
    mesh.indexBuffer->Bind();
    gs.DrawIndexedTriangles(0, mesh.faceCount * 3);
    ++m_lastPasses;
}

// Draws one full-target quad into whatever target is bound, reading texture unit 0. With a null
// texture it keeps what the caller bound there, which the two overloads below depend on. Culling
// and depth test are off for the quad and on again afterwards.
void Model::ApplyFilter(TShader* shader, TTexture* texture) {
    if (!m_loaded || !shader || !g_subSys || !m_screenQuad || !m_quadIndices)
        return;
    TGraphicsSubSystem& gs = *g_subSys;
    gs.EnableCulling(false);
    gs.EnableDepthTest(false);
    shader->Use();
    if (texture)
        texture->Bind(0);
    shader->SetInt("_texture", 0);
    m_screenQuad->Bind();
    const int position = shader->GetAttrib("inPosition");
    const int uv = shader->GetAttrib("inTexCoord");
    if (position >= 0)
        gs.SetupArray(position, 4, 24, 0, 4);
    if (uv >= 0)
        gs.SetupArray(uv, 2, 24, 16, 4);
    m_quadIndices->Bind();
    bool scissor = false;
    if (m_filterAreaKnown) {
        // Each filter reaches a few texels beyond what covers it: the blurs
        // four, edge and final blur one each, every dilation step one more.
        const int margin = 16 + std::max(0, m_contourPasses - 5);
        const int x0 = std::max(0, m_filterArea[0] - margin), y0 = std::max(0, m_filterArea[1] - margin);
        const int x1 = std::min(kModelTargetSize, m_filterArea[2] + margin);
        const int y1 = std::min(kModelTargetSize, m_filterArea[3] + margin);
        // An untouched area has its minimum at 1024 and its maximum at -1, so even with the margin
        // the right edge stays left of the left one. The pass is still counted and the state
        // restored, as on the normal way out.
        if (x1 <= x0 || y1 <= y0) {
            // Nothing drawn this frame: every filter leaves its target as it is.
            gs.EnableCulling(true);
            gs.EnableDepthTest(true);
            ++m_lastPasses;
            return;
        }
        gs.Scissor(x0, y0, x1 - x0, y1 - y0);
        scissor = true;
    }
    gs.DrawIndexedTriangles(0, 6);
    // Ended right after the draw, or the clip would also hold for later draws and clears.
    if (scissor)
        gs.ScissorEnd();
    gs.EnableCulling(true);
    gs.EnableDepthTest(true);
    ++m_lastPasses;
}

void Model::ApplyFilter(TShader* shader, TFramebuffer* source) {
    if (source)
        source->BindTexture(0);
    ApplyFilter(shader, static_cast<TTexture*>(nullptr));
}

void Model::ApplyFilterDepth(TShader* shader, TFramebuffer* source) {
    // Same as the overload above, but it is the source's depth that the shader reads from unit 0.
    if (source)
        source->BindDepthTexture(0);
    ApplyFilter(shader, static_cast<TTexture*>(nullptr));
}

void Model::CalculateRelativeRect() {
    // Minimum 1 and maximum 0 on both axes, so the first vertex replaces them. The minimum thus
    // never exceeds 1 and the maximum never falls below 0.
    SetRelativeRect(1, 0, 0, 1);
    const glm::mat4 mvp = projection() * view() * m_modelMatrix;
    for (const Mesh* mesh : m_meshes)
        for (size_t v = 0; v + 3 < mesh->positions.size(); v += 4) {
            const glm::vec4 c =
                mvp * glm::vec4(mesh->positions[v], mesh->positions[v + 1], mesh->positions[v + 2], 1.0f);
            const float u = (c.x / c.w + 1.0f) / 2.0f;
            const float t = (c.y / c.w + 1.0f) / 2.0f;
            m_relativeRect[0] = std::min(m_relativeRect[0], u);
            m_relativeRect[1] = std::max(m_relativeRect[1], t);
            m_relativeRect[2] = std::max(m_relativeRect[2], u);
            m_relativeRect[3] = std::min(m_relativeRect[3], t);
        }
}

// Turns relative bounds into pixels with 25 to spare on each side. In a frame at 0 of width 1000,
// bounds of 0.25 to 0.75 and ox = 0.5 give left = 250 - 25 = 225 and a width of 500 + 50 = 550. ox
// is the share of the width where the model's origin appears. The axes are decided separately, and
// one that does not fit keeps the frame's own position and size.
wxRect ModelRectInFrame(const wxRect& frame, const float rel[4], float ox) {
    const float minX = rel[0], maxY = rel[1], maxX = rel[2], minY = rel[3];
    const float wr = maxX - minX;
    wxRect result = frame;
    const int left = frame.x + static_cast<int>((ox - wr * ox) * static_cast<float>(frame.width)) - 25;
    // The relative y grows upwards and the frame's downwards, so the top comes from 1 - maxY.
    const int top = frame.y + static_cast<int>((1.0f - maxY) * static_cast<float>(frame.height)) - 25;
    if (left >= frame.x && left <= frame.x + frame.width) {
        const int w = static_cast<int>(wr * static_cast<float>(frame.width) + 0.5f);
        // 974 and the 50 of margin make 1024, the width of the target; a wider box or one running
        // past the frame's right edge leaves x and width alone.
        if (!(w > 974 || left + w + 50 > frame.x + frame.width)) {
            result.x = left;
            result.width = w + 50;
        }
    }
    if (top >= frame.y && top <= frame.y + frame.height) {
        const int h2 = static_cast<int>((maxY - minY) * static_cast<float>(frame.height) + 0.5f);
        if (!(h2 > 974 || top + h2 + 50 > frame.y + frame.height)) {
            result.y = top;
            result.height = h2 + 50;
        }
    }
    return result;
}

// Recomputes the bounds on each call, from the matrix and camera the last Update left, and passes
// the projected origin of the model as ox.
wxRect Model::GetCurrentRect(const wxRect& frame) {
    CalculateRelativeRect();
    const glm::vec4 o = projection() * view() * m_modelMatrix * glm::vec4(0, 0, 0, 1);
    return ModelRectInFrame(frame, m_relativeRect, (o.x / o.w + 1.0f) / 2.0f);
}

wxPoint Model::GetAnimationCenter() const {
    // Takes the unflipped projection instead of the camera's, so the centre does not depend on
    // which way up the backend keeps its targets. An origin in the middle of the view gives 512,
    // 512.
    const glm::vec4 o = ModelProjection(false) * view() * m_modelMatrix * glm::vec4(0, 0, 0, 1);
    return wxPoint(static_cast<int>((o.x / o.w + 1.0f) * 0.5f * kModelTargetSize),
                   static_cast<int>((o.y / o.w + 1.0f) * 0.5f * kModelTargetSize));
}

float Model::GetScaleFactor() const {
    const float* mn = m_boundsMin;
    const float* mx = m_boundsMax;
    const float rx2 = mx[0] * mx[0] + mn[0] * mn[0];
    const float ry2 = mx[1] * mx[1] + mn[1] * mn[1];
    const float rz2 = mx[2] * mx[2] + mn[2] * mn[2];
    // The same length that Update divides by, without the outfit's scale: extents of 1, 2 and 2
    // give 1 / 3.
    return 1.0f / std::sqrt(rx2 + ry2 + rz2);
}
