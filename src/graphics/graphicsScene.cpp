// Scene passes of the front end: the scene is drawn into the slot's scene
// target, then composed into the window's viewport through the render-pass
// chain, blended with a second image by the fade of a scene change.
#include <algorithm>

#include "base/tween.h"
#include "base/wxlog.h"
#include "graphics_internal.h"

namespace {

// Both hooks are optional, so whichever one is picked is tested before the call and an unset one
// costs nothing.
void frameStat(bool begin, int kind) {
    auto fn = begin ? g_graphicsDiagnostics.beginFrameStat : g_graphicsDiagnostics.endFrameStat;
    if (fn)
        fn(kind);
}

}  // namespace

// ---------------------------------------------------------------- pass begin

void TGraphicsInterface::BeforeDrawScene(bool clear, int index) {
    FlushPolygons();
    if (!g_subSys)
        return;
    // Index 0 means the slot's scene target and n above 0 means passTargets[n - 1], which is why
    // an index equal to kPassTargets is still valid.
    if (index < 0 || index > kPassTargets) {
        BRN_LOG(wxLOG_Warning, L"There is no render pass buffer %d; the scene is drawn into its target.", index);
        index = 0;
    }
    // A frame may draw several scenes, one per target, but must begin only once. Swap and a
    // presenting AfterDrawScene reset the flag.
    if (!frameBegun)
        g_subSys->BeginFrame();
    directToScreen = false;
    // The count is a member and is never lowered to index here: with a count of 0, a call for
    // index 2 leaves it at 2, and later calls go on preparing both buffers.
    shader_buffers = std::min(std::max(shader_buffers, index), int(kPassTargets));
    const int tw = targetWidths[currentSlot], th = targetHeights[currentSlot];
    // The object and its storage are made separately. While the slot has no size, a buffer exists
    // without storage, and a later call completes it.
    for (int i = 0; i < shader_buffers; ++i) {
        if (!passTargets[i])
            passTargets[i] = g_subSys->CreateFramebuffer();
        if (!passTargets[i]->Created() && tw > 0 && th > 0)
            passTargets[i]->Create(nearestNeighbour, false, false, tw, th, false);
    }
    frameBegun = true;
    // Ending before beginning closes the interval opened by the previous scene, so each one runs
    // from one call of this method to the next.
    frameStat(false, 3);
    frameStat(true, 3);
    TFramebuffer* target = nullptr;
    if (index > 0) {
        // This stays set when a later call selects index 0, so two images can be drawn into
        // buffers 1 and 2 and then merged into the scene target by AfterDrawScene, which clears
        // it.
        passTargetActive = true;
        target = passTargets[index - 1];
    } else {
        target = sceneTargets[currentSlot];
    }
    if (target && target->Created())
        target->Bind();
    else
        g_subSys->BindBackbuffer();
    // The flag chooses the clear colour, not whether to clear: false wipes the target to
    // transparent black. Alpha is 0 in both cases.
    if (clear)
        g_subSys->SetClearColor(clearColor[0], clearColor[1], clearColor[2], 0);
    else
        g_subSys->SetClearColor(0, 0, 0, 0);
    g_subSys->Clear(false);
    // These factors expect colours already multiplied by alpha: half-transparent red is (0.5, 0,
    // 0, 0.5), and over white it gives (1, 0.5, 0.5).
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
    // This has to follow the reset of directToScreen, because the projection is built for the
    // surface or for the target depending on that flag.
    SetOffset(0, 0);
    CreateScaledSprites();
}

// ---------------------------------------------------------------- projections

void TGraphicsInterface::SetOffset(float x, float y) {
    FlushPolygons();
    const int tw = targetWidths[currentSlot], th = targetHeights[currentSlot];
    const int w = directToScreen ? surfaceSizes[currentSlot].width : tw;
    const int h = directToScreen ? surfaceSizes[currentSlot].height : th;
    if (w <= 0 || h <= 0)
        return;
    // Passing the height as the bottom edge puts y = 0 at the top, so y grows downwards.
    projection = createOrtho2D(0, float(w), float(h), 0);
    // Clip space is two units wide, hence the factor 2: an x of 80 on an 800 pixel target shifts
    // by 0.2. The y term is subtracted because clip space points up while y here points down.
    if (tw > 0 && th > 0) {
        projection.m[12] += 2.0f * x / float(tw);
        projection.m[13] -= 2.0f * y / float(th);
    }
    setProjectionOnShaders(false);
}

// Switches the coordinates to window pixels and binds no target itself. The mode lasts until the
// next BeforeDrawScene or AfterDrawScene, and SetOffset honours it in between. With an empty
// surface neither the projection nor the mode changes.
void TGraphicsInterface::SetDirectToScreen() {
    FlushPolygons();
    const wxSize s = surfaceSizes[currentSlot];
    if (s.width <= 0 || s.height <= 0)
        return;
    projection = createOrtho2D(0, float(s.width), float(s.height), 0);
    for (TShader* sh : {texturedShader, colorShader, color2Shader, textShader, outlineShader})
        if (sh && sh->IsCreated())
            sh->SetMat4("mvp_mat", projection);
    directToScreen = true;
}

// ---------------------------------------------------------------- fades

void TGraphicsInterface::SetCommitMethod(TFadeEnum kind, float progress, int param) {
    // Nothing is drawn here. The values wait until AfterDrawScene finds an active pass target and
    // merges the two images with them.
    FlushPolygons();
    commitMethod = kind;
    commitProgress = progress;
    commitParam = param;
}

// The black fades lay a box over what is already drawn, while the other kinds only record how the
// two images are to be merged. Both then go through AfterDrawScene. An unknown kind returns
// without composing anything.
void TGraphicsInterface::FadeIn(TFadeEnum kind, float progress) {
    FlushPolygons();
    const float rw = float(GetWidth()), rh = float(GetHeight());
    switch (kind) {
    // At a progress of 0.25 the box gets 0.75 here and 0.25 in the opposite fade. The limits hold
    // the end state when progress runs past 1.
    case eFadeFromBlack: DrawBox(0, 0, rw, rh, 0, std::max(0.0f, 1.0f - progress)); break;
    case eFadeToBlack: DrawBox(0, 0, rw, rh, 0, std::min(1.0f, progress)); break;
    case eFadeCrossBlend:
    case eFadeShader:
    case eFadeTunnel:
    case eFadeTunnel2: SetCommitMethod(kind, std::max(0.0f, progress), 0); break;
    // Only the shifts are eased, so that the movement starts and stops gently. The blends above
    // take the progress as it comes.
    case eFadeShiftLeft:
    case eFadeShiftRight:
    case eFadeShiftUp:
    case eFadeShiftDown: SetCommitMethod(kind, float(Easing::QuadInOut(progress)), 0); break;
    default: return;
    }
    // The first composition of a frame runs the whole pass chain. Once sceneComposed is set, a
    // further fade goes straight to the window instead, so the chain does not run twice.
    // Presenting is left to the caller.
    AfterDrawScene(false, !sceneComposed);
}

// ---------------------------------------------------------------- composition

void TGraphicsInterface::drawPass(TShader* shader, float x0, float y0, float x1, float y1, float tx1, float tyTop,
                                  float tyBottom) {
    // Each corner is x, y, u, v, in the order top left, top right, bottom right, bottom left.
    // AfterDrawScene binds the shared quad index buffer before it calls this.
    const float v[16] = {x0, y0, 0, tyTop, x1, y0, tx1, tyTop, x1, y1, tx1, tyBottom, x0, y1, 0, tyBottom};
    drawQuad(shader, v);
}

// Works in two steps: if a pass target was drawn to, its two images are merged by the recorded
// fade, then the scene target is brought to the window. With compose the full pass chain does the
// second step, without it a single default pass. A false present leaves the frame open for more
// drawing.
void TGraphicsInterface::AfterDrawScene(bool present, bool compose) {
    FlushPolygons();
    // Even when nothing can be composed, a requested present must still end the frame, or
    // frameBegun would stay set and the next frame would never begin.
    if (!g_subSys || !texturedShader || !texturedShader->IsCreated() || !singleQuadIndexBuffer) {
        if (present)
            Swap();
        return;
    }
    const int slot = currentSlot;
    const float rw = float(renderWidths[slot]), rh = float(renderHeights[slot]);
    // The lower limit of 1 keeps the texture coordinate divisions below defined for a slot without
    // a size.
    const float tw = float(std::max(1, targetWidths[slot])), th = float(std::max(1, targetHeights[slot]));
    const wxRect& vp = viewports[slot];
    const wxSize surface = surfaceSizes[slot];
    const bool upright = g_subSys->renderTargetsUpright;
    TFramebuffer* sceneTarget = sceneTargets[slot];
    auto surfaceProjection = [&] { return createOrtho2D(0, float(surface.width), float(surface.height), 0); };

    directToScreen = false;
    texturedShader->Use();
    texturedShader->SetFloat("depth", 0);
    singleQuadIndexBuffer->Bind();

    if (passTargetActive) {
        // With compose nothing is bound here: the merge lands in the target bound on entry, so the
        // caller must have selected one that is not among the two images being read, such as the
        // scene target.
        if (!compose)
            g_subSys->BindBackbuffer();
        float x0 = 0, y0 = 0, x1 = rw, y1 = rh;
        TMatrix4 p = createOrtho2D(0, rw, rh, 0);
        // Without compose the merge is the final image, so it is placed in the viewport in window
        // coordinates instead of filling the render area.
        if (!compose) {
            p = surfaceProjection();
            x0 = float(vp.x);
            y0 = float(vp.y);
            x1 = float(vp.x + vp.width);
            y1 = float(vp.y + vp.height);
        }
        // The target may be wider than the picture in it, and only the used part is sampled: 800
        // of 1024 pixels gives 0.78125.
        const float tx1 = rw / tw;
        const float tyTop = upright ? 0 : rh / th, tyBottom = upright ? rh / th : 0;
        TFramebuffer* image1 = passTargets[0];
        TFramebuffer* image2 = passTargets[1];
        // A buffer that was never made is skipped, and the unit keeps whatever it had.
        auto bindImage = [](TFramebuffer* image, int unit) {
            if (image)
                image->BindTexture(unit);
        };
        switch (commitMethod) {
        case eFadeCrossBlend:
            texturedShader->SetMat4("mvp_mat", p);
            bindImage(image1, 0);
            texturedShader->SetFloat4("color", 1, 1, 1, 1);
            drawPass(texturedShader, x0, y0, x1, y1, tx1, tyTop, tyBottom);
            // Alpha composes "over" as well: with the colour factors it would
            // fall to p^2 + (1 - p) and the composition would darken the
            // middle of the fade by up to a quarter.
            g_subSys->SetBlendMode(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
            bindImage(image2, 0);
            // The second image's weight travels in the alpha of the colour: for opaque images a
            // progress of 0.25 yields a quarter of image2 over three quarters of image1.
            texturedShader->SetFloat4("color", 1, 1, 1, commitProgress);
            drawPass(texturedShader, x0, y0, x1, y1, tx1, tyTop, tyBottom);
            break;
        case eFadeShiftLeft:
        case eFadeShiftRight:
        case eFadeShiftUp:
        case eFadeShiftDown: {
            // The shader is built on first use. If compiling fails, this merge draws nothing and
            // the next shift tries again.
            if (!commitShiftShader)
                commitShiftShader = g_subSys->CreateShader();
            if (!commitShiftShader->IsCreated() && !commitShiftShader->Compile("commitShift.bin"))
                break;
            // One shader serves all four directions. The reversed ones swap the images and run the
            // progress backwards: eFadeShiftRight at 0.3 shows image2 on unit 0, image1 on unit 1
            // and a progress of 0.7.
            const bool reversed = commitMethod == eFadeShiftRight || commitMethod == eFadeShiftUp;
            const bool horizontal = commitMethod == eFadeShiftLeft || commitMethod == eFadeShiftRight;
            TShader* s = commitShiftShader;
            s->Use();
            s->SetMat4("mvp_mat", p);
            s->SetInt("texel", 0);
            s->SetInt("texel2", 1);
            s->SetFloat2("direction", horizontal ? 1.0f : 0.0f, horizontal ? 0.0f : 1.0f);
            s->SetFloat4("color", 1, 1, 1, 1);
            s->SetFloat("progress", reversed ? 1.0f - commitProgress : commitProgress);
            bindImage(reversed ? image2 : image1, 0);
            bindImage(reversed ? image1 : image2, 1);
            drawPass(s, x0, y0, x1, y1, tx1, tyTop, tyBottom);
            break;
        }
        case eFadeShader: {
            // Counts from 1, so 0 or a number past the list selects no shader and the merge is
            // left out.
            const int k = shader_transition;
            if (k <= 0 || k > static_cast<int>(shader_list.size()) || !shader_list[k - 1] ||
                !shader_list[k - 1]->IsCreated())
                break;
            TShader* s = shader_list[k - 1];
            s->Use();
            s->SetInt("composite", 0);
            s->SetInt("tex2", 1);
            s->SetFloat("progress", commitProgress);
            s->SetMat4("mvp_mat", p);
            // The shader's own textures go first, so that units 0 and 1 end up holding the two
            // images whatever was bound there.
            s->BindTextures();
            bindImage(image1, 0);
            bindImage(image2, 1);
            drawPass(s, x0, y0, x1, y1, tx1, tyTop, tyBottom);
            break;
        }
        case eFadeTunnel:
        case eFadeTunnel2: {
            TShader* s = tunnelShader;
            if (!s || !s->IsCreated())
                break;
            s->Use();
            s->SetInt("composite", 0);
            s->SetInt("tex2", 1);
            s->SetFloat("progress", commitProgress);
            s->SetMat4("mvp_mat", p);
            s->SetFloat("width", rw);
            // A negative width means one percent of the render width, 12.8 for 1280 pixels.
            s->SetFloat("blurWidth", fadeBlurWidth < 0 ? rw * 0.01f : float(fadeBlurWidth));
            // An x of -1 marks a centre as unset. The second centre, if set, takes over at half of
            // the fade. With none set the middle is used, (640, 360) for 1280x720.
            wxPoint c = fadeCenter;
            if (fadeCenter2.x != -1 && commitProgress >= 0.5f)
                c = fadeCenter2;
            if (c.x == -1)
                s->SetFloat2("center", rw / 2, rh / 2);
            else
                s->SetFloat2("center", float(c.x), float(c.y));
            bindImage(image1, 0);
            bindImage(image2, 1);
            drawPass(s, x0, y0, x1, y1, tx1, tyTop, tyBottom);
            break;
        }
        default: break;
        }
        texturedShader->Use();
    }

    // Three cases: compose always runs the chain, a merge without compose has already drawn to the
    // window and needs no pass, and a plain scene gets one default pass.
    bool passes = true;
    if (compose)
        sceneComposed = true;
    else if (passTargetActive)
        passes = false;

    if (passes) {
        projection = surfaceProjection();
        texturedShader->Use();
        texturedShader->SetMat4("mvp_mat", projection);
        texturedShader->SetFloat4("color", 1, 1, 1, 1);
        texturedShader->SetInt("texel", 0);
        // Scripts set the number of buffers; there are never more than the targets.
        const int buffers = std::clamp(shader_buffers, 0, int(kPassTargets));
        // The count may have grown since BeforeDrawScene, so buffers still lacking are made here
        // before a pass refers to them.
        for (int i = 0; i < buffers; ++i) {
            if (!passTargets[i])
                passTargets[i] = g_subSys->CreateFramebuffer();
            if (!passTargets[i]->Created() && targetWidths[slot] > 0)
                passTargets[i]->Create(nearestNeighbour, false, false, targetWidths[slot], targetHeights[slot], false);
        }
        // The first chain must hold at least one pass, otherwise the loop below would not run and
        // the scene would never reach the window.
        if (shader_renderpasses.empty())
            shader_renderpasses.emplace_back();
        if (shader_renderpasses[0].empty())
            shader_renderpasses[0].push_back(renderpass());
        const renderpass defaultPass;
        const size_t count = compose ? shader_renderpasses[0].size() : 1;
        for (size_t j = 0; j < count; ++j) {
            const renderpass& pass = compose ? shader_renderpasses[0][j] : defaultPass;
            // Buffers count from 1, and a number outside the range falls through to the back
            // buffer.
            const bool toBuffer = pass.target >= 1 && pass.target <= buffers;
            projection = pass.target != 0 ? createOrtho2D(0, rw, rh, 0) : surfaceProjection();
            TShader* s = texturedShader;
            // Shader numbers count from 1 too. With 0, or a shader that is not ready, the pass
            // falls back to the plain textured one.
            if (pass.shader > 0 && pass.shader <= static_cast<int>(shader_list.size()) &&
                shader_list[pass.shader - 1] && shader_list[pass.shader - 1]->IsCreated()) {
                s = shader_list[pass.shader - 1];
                s->Use();
                s->SetInt("composite", 0);
                // The pass number lets one shader behave differently in each pass that uses it.
                s->SetInt("renderpass", int(j));
                s->BindTextures();
            } else {
                s->Use();
            }
            s->SetMat4("mvp_mat", projection);
            if (toBuffer)
                passTargets[pass.target - 1]->Bind();
            else
                g_subSys->BindBackbuffer();
            // Any source outside the buffers means the scene. A two-step effect is thus source 0
            // to target 1, then source 1 to target 0.
            TFramebuffer* source =
                pass.source >= 1 && pass.source <= buffers ? passTargets[pass.source - 1] : sceneTarget;
            if (source)
                source->BindTexture(0);
            // Without compose the window may already hold an earlier composition of this frame, so
            // it must not be wiped. Buffers are cleared to transparent, the window to the scene's
            // clear colour.
            if (pass.clear == 1 && compose) {
                if (toBuffer)
                    g_subSys->SetClearColor(0, 0, 0, 0);
                else
                    g_subSys->SetClearColor(clearColor[0], clearColor[1], clearColor[2], 0);
                g_subSys->Clear(false);
            }
            g_subSys->SetBlendMode(eBlendMode(pass.srcBlend), eBlendMode(pass.dstBlend), eBlendNone, eBlendNone);
            float x0 = 0, y0 = 0, x1 = rw, y1 = rh;
            if (!toBuffer) {
                x0 = float(vp.x);
                y0 = float(vp.y);
                x1 = float(vp.x + vp.width);
                y1 = float(vp.y + vp.height);
            }
            float tyTop = 1, tyBottom = 1 - rh / th;
            if (upright)
                std::swap(tyTop, tyBottom);
            // Texels onto window pixels one to one: the nearest texel is what
            // linear filtering would give there, and cheaper to fetch.
            const bool oneToOne = source && s == texturedShader && !toBuffer && vp.width == renderWidths[slot] &&
                                  vp.height == renderHeights[slot] && surface.width == g_subSys->width &&
                                  surface.height == g_subSys->height;
            // Scripted shaders are excluded because they may sample between texels. The setting
            // belongs to the source and is undone after the draw, since another pass may read the
            // same target scaled.
            if (oneToOne)
                source->SampleNearest(true);
            drawPass(s, x0, y0, x1, y1, rw / tw, tyTop, tyBottom);
            if (oneToOne)
                source->SampleNearest(false);
        }
        // The other shaders follow the projection of the last pass.
        setProjectionOnShaders(false);
    }

    // Cleared so that the next call does not merge the same two images again.
    passTargetActive = false;
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    if (present) {
        sceneComposed = false;
        g_subSys->EndFrame();
        frameBegun = false;
        ageOutlines();
    }
}

// Ends the frame without composing anything and resets the same state as a presenting
// AfterDrawScene, even without a backend.
void TGraphicsInterface::Swap() {
    FlushPolygons();
    sceneComposed = false;
    if (g_subSys)
        g_subSys->EndFrame();
    frameBegun = false;
    ageOutlines();
}

// ---------------------------------------------------------------- slots

int TGraphicsInterface::AddSlot() {
    FlushPolygons();
    // The per-slot lists run in parallel, so every one gets an entry and the returned index is
    // valid in all of them. Zero sizes mark a slot whose target has no storage yet.
    viewports.push_back(wxRect());
    surfaceSizes.push_back(wxSize());
    sceneTargets.push_back(g_subSys ? g_subSys->CreateFramebuffer() : nullptr);
    renderWidths.push_back(0);
    renderHeights.push_back(0);
    targetWidths.push_back(0);
    targetHeights.push_back(0);
    return static_cast<int>(sceneTargets.size() - 1);
}

// The entry itself stays, so the numbers of the other slots remain valid. Until the slot has a
// target again, BeforeDrawScene draws into the back buffer.
void TGraphicsInterface::FreeSlot() {
    FlushPolygons();
    delete sceneTargets[currentSlot];
    sceneTargets[currentSlot] = nullptr;
    targetWidths[currentSlot] = targetHeights[currentSlot] = 0;
}

// The flush comes before the switch because pending polygons belong to the old slot. An invalid
// number leaves the current slot as it was.
void TGraphicsInterface::SetCurrentSlot(int slot) {
    FlushPolygons();
    if (slot < 0 || slot >= static_cast<int>(sceneTargets.size())) {
        BRN_LOG(wxLOG_Error, L"There is no render target slot %d.", slot);
        return;
    }
    currentSlot = slot;
}

// The slot keeps ownership. The result is null after FreeSlot, or if the slot was added without a
// backend.
TFramebuffer* TGraphicsInterface::GetFramebuffer() { return sceneTargets[currentSlot]; }
