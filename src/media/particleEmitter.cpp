/*
 * Emitters give new particles their starting values and move them through their lives.
 * UpdateEmitter advances the emitter's own cycle and leaves its position in progress, from which
 * Emit draws each starting value between a minimum and a maximum curve; the emitter's type decides
 * the place. From then on Update works on one particle at a time and reads the curves over life at
 * the particle's own age, not at progress. An image emitter needs its points from SetPixels or
 * CreateWithImage before it can place anything. The serializing methods write the settings as
 * text, without the state of the running cycle.
 */
#include "media/particleEmitter.h"

#include <charconv>
#include <cmath>

#include "base/randomgen.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "graphics/pictures/picture.h"

namespace {

// to_chars writes a point as decimal separator whatever the locale, so 0.5 becomes 0.500000. It
// adds no terminating zero, hence the append up to r.ptr. The largest float has 39 digits before
// the point, so the buffer is ample.
void appendFixed(std::string& text, float v) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    text.append(buf, r.ptr);
}

}  // namespace

// Quotes and backslashes get a backslash in front and line breaks become two-character escapes, so
// the value stays on one line. Other bytes pass unchanged, UTF-8 among them.
void AppendQuoted(std::string& text, const std::string& value) {
    text += '"';
    for (char c : value) {
        if (c == '"' || c == '\\')
            text += '\\';
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    text += '"';
}

// One random number mixes both curves at the emitter's present progress: with 2 and 6 there and r
// = 0.25 the result is 2 * 0.75 + 6 * 0.25 = 3.
float Emitter::Draw(const MinMaxFloatCurveEvaluater& c) const {
    const float r = RandF(1.0f);
    return c.min.eval(progress) * (1.0f - r) + c.max.eval(progress) * r;
}

void Emitter::UpdateEmitter(float dt) {
    elapsed += dt;
    // A cycle without length is over as soon as it starts: one finished cycle.
    if (!(duration > 0.0f)) {
        // With loops at 3, three calls bring finishedCycles to 3 and it stays there; with 0 it is
        // never counted.
        if (loops > 0 && finishedCycles < loops)
            ++finishedCycles;
        elapsed = 0.0f;
        progress = 1.0f;
        return;
    }
    if (elapsed > duration) {
        // Zero loops repeat without end. The time past the end is dropped: with a duration of 2,
        // an elapsed of 2.1 starts again at 0, not at 0.1.
        if (loops == 0) {
            elapsed = 0.0f;
        } else if (finishedCycles < loops) {
            ++finishedCycles;
            // After the last cycle elapsed stays at duration, so progress rests at 1 instead of
            // jumping back to the start of the curves.
            elapsed = finishedCycles < loops ? 0.0f : duration;
        } else {
            elapsed = duration;
        }
    }
    progress = elapsed / duration;
}

// Place uses the direction kept here, so a changed angle counts only from the next UpdateEmitter.
void LineEmitter::UpdateEmitter(float dt) {
    dirX = std::cos(angle);
    dirY = std::sin(angle);
    Emitter::UpdateEmitter(dt);
}

// Resets the particle's clocks and draws what does not depend on the emitter's shape. Alpha is
// left to Update, and colour to Update or to an image emitter's Place.
void Emitter::EmitBasic(Particle& p) {
    p.randomnessTimer = 0;
    p.frameTime = 0;
    p.age = 0;
    p.life = Draw(life);
    p.visibility = Draw(visibility);
    p.size = Draw(size);
    p.angularVelocity = Draw(angularVelocity);
    p.weight = Draw(weight);
    p.rotation = Draw(rotationRange);
    p.scale = sizeOverLife.eval(0.0f);
    p.spin = Draw(spin);
    p.motionRandomness = Draw(motionRandomness);
}

void Emitter::Emit(Particle& p) {
    EmitBasic(p);
    Place(p);
    p.direction = Draw(emissionDirection);
    p.velocity = Draw(velocity);
}

void PointEmitter::Place(Particle& p) {
    p.x = centerX;
    p.y = centerY;
}

// length reaches to each side of the centre, so the line is twice as long: with length 50, r =
// 0.75 gives 25 along the direction and r = 0 gives -50.
void LineEmitter::Place(Particle& p) {
    const float r = RandF(1.0f);
    const float along = length * (2.0f * r - 1.0f);
    p.x = centerX + along * dirX;
    p.y = centerY + along * dirY;
}

// sizeX and sizeY are full widths: with sizeX 100, r1 = 0.25 lies 25 left of the centre.
void BoxEmitter::Place(Particle& p) {
    const float r1 = RandF(1.0f);
    const float r2 = RandF(1.0f);
    p.x = centerX + (r1 - 0.5f) * sizeX;
    p.y = centerY + (r2 - 0.5f) * sizeY;
}

void CircleEmitter::Place(Particle& p) {
    const float r1 = RandF(1.0f);
    const float r2 = RandF(1.0f);
    // The root spreads the particles evenly over a full disc; without it they would crowd at the
    // centre. With radius 100 and innerRadius 0, r1 = 0.25 gives 50, the circle that holds a
    // quarter of the area.
    const float d = innerRadius + (radius - innerRadius) * std::sqrt(r1);
    const float a = r2 * 6.28f;
    p.x = centerX + std::cos(a) * d;
    p.y = centerY - std::sin(a) * d;
}

void SquareEmitter::Place(Particle& p) {
    const float r1 = RandF(1.0f);
    const float r2 = RandF(1.0f);
    // Picks a signed distance and pushes it outwards by innerRadius: with radius 100 and
    // innerRadius 20, r = 0.75 gives 40 and then 60, r = 0.25 gives -60. Each axis is pushed by
    // itself.
    auto offset = [this](float r) {
        const float g = (radius - innerRadius) * (2.0f * r - 1.0f);
        return g > 0.0f ? g + innerRadius : g - innerRadius;
    };
    p.x = centerX + offset(r1);
    p.y = centerY + offset(r2);
}

// Without points the particle keeps the position and colour it had.
void ImageEmitter::Place(Particle& p) {
    if (!points.empty()) {
        const size_t n = points.size();
        const float r = RandF(1.0f);
        // Taking off 0.02 keeps r = 1 inside the list: ten points give floor(9.98) = 9. For a
        // million points a float cannot hold the difference, so the index could reach n, which the
        // clamp below catches.
        const float pick = std::floor((static_cast<float>(n) - 0.02f) * r);
        size_t i = pick > 0.0f ? static_cast<size_t>(pick) : 0;
        if (i > n - 1)
            i = n - 1;
        // Points are pixel positions from the picture's top left corner; taking off half its size
        // centres the picture on the emitter.
        p.x = centerX + points[i].x - static_cast<float>(width / 2);
        p.y = centerY + points[i].y - static_cast<float>(height / 2);
        if (mode == 1 && i < colors.size()) {
            p.red = static_cast<uint8_t>(colors[i]);
            p.green = static_cast<uint8_t>(colors[i] >> 8);
            p.blue = static_cast<uint8_t>(colors[i] >> 16);
        }
    }
}

// dt ages the particle, while frames scales its movement, so velocities, weight and spin count per
// frame. The direction is changed before the step, so a turn already shows in the same call.
void Emitter::Update(Particle& p, float dt, float frames) {
    const float oldX = p.x, oldY = p.y;
    p.age += dt;
    const float t = p.age / p.life;
    if (p.angularVelocity != 0.0f)
        p.direction += p.angularVelocity * angularVelocityOverLife.eval(t) * frames;
    if (p.motionRandomness > 0.0f) {
        p.randomnessTimer += dt;
        // At most one random turn is made per call, however large dt is, and the timer starts
        // again from zero.
        if (p.randomnessTimer >= 0.01666666f) {
            p.randomnessTimer = 0.0f;
            const float r = RandF(1.0f);
            p.direction += motionRandomnessOverLife.eval(t) * p.motionRandomness * (2.0f * r - 1.0f);
        }
    }
    const float step = p.velocity * velocityOverLife.eval(t) * frames;
    p.x += std::cos(p.direction) * step;
    p.y += std::sin(p.direction) * step;
    // Weight moves the particle straight along y, whatever its direction, and does not build up in
    // velocity.
    if (p.weight != 0.0f)
        p.y += frames * p.weight * weightOverLife.eval(t);
    if (p.spin != 0.0f)
        p.rotation += p.spin * spinOverLife.eval(t) * frames;
    // Uses the way really moved, weight included, and so must follow both changes of position. It
    // replaces the rotation that spin has just given.
    if (directionToRotation)
        p.rotation = directionToRotationOffset - ApproxAtan2(p.y - oldY, p.x - oldX);
    p.scale = sizeOverLife.eval(t);
    p.alpha = p.visibility * visibilityOverLife.eval(t);
    // An empty curve leaves the colour alone, so particles of an image emitter in mode 1 keep the
    // colour of their pixel.
    if (!colorOverLife.empty()) {
        const uint32_t c = colorOverLife.eval(t);
        p.red = static_cast<uint8_t>(c);
        p.green = static_cast<uint8_t>(c >> 8);
        p.blue = static_cast<uint8_t>(c >> 16);
    }
}

// Keeps the positions of pixels with an alpha of 128 or more. The old points go first, so refused
// input leaves none. mode must be set beforehand, as it decides whether colours are kept.
void ImageEmitter::SetPixels(const unsigned char* rgba, int w, int h, int stride) {
    points.clear();
    colors.clear();
    width = w;
    height = h;
    if (!rgba || w <= 0 || h <= 0 || stride < w * 4 || (mode != 0 && mode != 1))
        return;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = rgba + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = row + x * 4;
            if (px[3] < 128)
                continue;
            points.push_back({static_cast<float>(x), static_cast<float>(y)});
            // Added in step with points, so one index serves both lists. Red sits in the lowest
            // byte: an opaque red pixel becomes 0xFF0000FF.
            if (mode == 1)
                colors.push_back(uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 |
                                 uint32_t(px[3]) << 24);
        }
    }
}

void ImageEmitter::CreateWithImage(const char* imagePath, int imageMode) {
    // The path is kept even when the picture cannot be read, so serializing still names it.
    path = imagePath ? imagePath : "";
    mode = imageMode;
    points.clear();
    colors.clear();
    if (path.empty())
        return;
    TPictureIO picture;
    if (!picture.LoadPicture(wxFileName::NormalizePath(wxString(path)), TPictureIO::eLoadPixelsOnly)) {
        BRN_LOG(wxLOG_Warning, L"particle image emitter: picture '%s' could not be read", path.c_str());
        return;
    }
    const int w = picture.GetBmpWidth(), h = picture.GetBmpHeight();
    const int bpp = picture.GetBytesPerPixel();
    const unsigned char* data = picture.GetMemoryData();
    if (!data || w <= 0 || h <= 0 || (bpp != 3 && bpp != 4)) {
        picture.Clear();
        return;
    }
    // Pictures arrive in the renderer's channel and line order: turn them
    // into RGBA rows from the top.
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = picture.GetLine(picture.IsBottomUp() ? h - 1 - y : y);
        unsigned char* dst = &rgba[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x, src += bpp, dst += 4) {
            dst[0] = picture.IsRGBOrder() ? src[0] : src[2];
            dst[1] = src[1];
            dst[2] = picture.IsRGBOrder() ? src[2] : src[0];
            // Pictures without alpha count as opaque, so each of their pixels becomes a point.
            dst[3] = bpp == 4 ? src[3] : 255;
        }
    }
    picture.Clear();
    SetPixels(rgba.data(), w, h, w * 4);
}

// Starts without a comma and puts one before each later key, so the caller must end its own part
// with a comma. The keys of numbers, ranges and curves are the names the script binding's setters
// accept.
void Emitter::serializeBody(std::string& text) const {
    auto num = [&text](const char* key, float v) {
        text += key;
        appendFixed(text, v);
    };
    text += "center={";
    appendFixed(text, centerX);
    text += ',';
    appendFixed(text, centerY);
    text += '}';
    num(",length=", length);
    num(",angle=", angle);
    num(",sizeX=", sizeX);
    num(",sizeY=", sizeY);
    num(",radius=", radius);
    num(",innerRadius=", innerRadius);
    num(",duration=", duration);
    text += ",loops=" + std::to_string(loops);
    text += directionToRotation ? ",directionToRotation=true" : ",directionToRotation=false";
    num(",directionToRotationOffset=", directionToRotationOffset);
    const std::pair<const char*, const MinMaxFloatCurveEvaluater*> ranges[] = {
        {",emissionDirection=", &emissionDirection},
        {",visibility=", &visibility},
        {",velocity=", &velocity},
        {",life=", &life},
        {",size=", &size},
        {",spin=", &spin},
        {",rotation=", &rotationRange},
        {",angularVelocity=", &angularVelocity},
        {",motionRandomness=", &motionRandomness},
        {",weight=", &weight},
    };
    for (const auto& [key, curve] : ranges) {
        text += key;
        curve->Serialize(text);
    }
    const std::pair<const char*, const FloatCurveEvaluater*> curves[] = {
        {",velocityOverLife=", &velocityOverLife},
        {",angularVelocityOverLife=", &angularVelocityOverLife},
        {",motionRandomnessOverLife=", &motionRandomnessOverLife},
        {",sizeOverLife=", &sizeOverLife},
        {",spinOverLife=", &spinOverLife},
        {",weightOverLife=", &weightOverLife},
        {",visibilityOverLife=", &visibilityOverLife},
        {",numberOfEmitted=", &numberOfEmitted},
    };
    for (const auto& [key, curve] : curves) {
        text += key;
        curve->Serialize(text);
    }
    text += ",colorOverLife=";
    colorOverLife.Serialize(text);
}

void Emitter::SerializeEmmiter(std::string& text) const {
    text += "{emitterType=\"";
    text += TypeName();
    text += "\",";
    serializeBody(text);
    text += '}';
}

// The path goes through AppendQuoted since it may hold backslashes or quotes. Points and colours
// are not written; they come from the picture again.
void ImageEmitter::SerializeEmmiter(std::string& text) const {
    text += "{emitterType=\"image\",image=";
    AppendQuoted(text, "brnpath:" + path);
    text += mode != 0 ? ",imageType=\"color\"," : ",imageType=\"alpha\",";
    serializeBody(text);
    text += '}';
}

// Names must match exactly; an unknown one gives null, which the caller has to expect.
std::unique_ptr<Emitter> CreateEmitter(const std::string& type) {
    if (type == "basic")
        return std::make_unique<Emitter>();
    if (type == "point")
        return std::make_unique<PointEmitter>();
    if (type == "line")
        return std::make_unique<LineEmitter>();
    if (type == "box")
        return std::make_unique<BoxEmitter>();
    if (type == "circle")
        return std::make_unique<CircleEmitter>();
    if (type == "square")
        return std::make_unique<SquareEmitter>();
    if (type == "image")
        return std::make_unique<ImageEmitter>();
    return nullptr;
}
