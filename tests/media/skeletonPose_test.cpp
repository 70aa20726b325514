// The skeleton runtime's posing against values worked out by hand: IK,
// transform and path constraints and their order, every timeline kind and
// curve, linked meshes, sequences, and what is read but not applied. Each
// skeleton is small and uses one feature; angles are in the skeleton's own
// frame (y up) unless a case turns y down.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "media/bonesSpine.h"
#include "platform/spine/spine.h"
#include "testutil/capturedlog.h"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;

struct Posed {
    std::unique_ptr<spine::Atlas> atlas;
    std::unique_ptr<spine::SkeletonData> data;
    std::unique_ptr<spine::Skeleton> skeleton;
    std::string error;

    spine::Bone& bone(const char* name) {
        for (spine::Bone* b : skeleton->getBones())
            if (b->getData().name == name)
                return *b;
        ADD_FAILURE() << "no bone " << name;
        return *skeleton->getBones()[0];
    }
    spine::Slot& slot(const char* name) {
        for (spine::Slot* s : skeleton->getSlots())
            if (s->getData().name == name)
                return *s;
        ADD_FAILURE() << "no slot " << name;
        return *skeleton->getSlots()[0];
    }
    // Poses the animation at the time from the setup pose.
    void at(const char* animation, float time) {
        skeleton->setToSetupPose();
        if (spine::Animation* a = data->findAnimation(animation))
            a->apply(*skeleton, time, false);
        else
            ADD_FAILURE() << "no animation " << animation;
        skeleton->updateWorldTransform();
    }
};

// Reads the skeleton (pictures from the attachment loader, or the atlas).
Posed load(const std::string& json, bool yDown = false, const std::string& atlasText = "") {
    spine::Bone::setYDown(yDown);
    Posed p;
    static BAttachmentLoader loader;
    std::unique_ptr<spine::SkeletonJson> reader;
    if (!atlasText.empty()) {
        p.atlas = std::make_unique<spine::Atlas>(atlasText.data(), int(atlasText.size()), "", nullptr, true);
        reader = std::make_unique<spine::SkeletonJson>(p.atlas.get());
    } else {
        reader = std::make_unique<spine::SkeletonJson>(&loader, false);
    }
    p.data.reset(reader->readSkeletonData(json.c_str()));
    p.error = reader->getError();
    if (p.data) {
        p.skeleton = std::make_unique<spine::Skeleton>(p.data.get());
        if (!p.data->getSkins().empty())
            p.skeleton->setSkin(p.data->getSkins()[0]);
        p.skeleton->setToSetupPose();
        p.skeleton->updateWorldTransform();
    }
    return p;
}

// The skeleton with animations added.
std::string withAnimations(const std::string& json, const std::string& animations) {
    return json.substr(0, json.size() - 1) + R"(,"animations":{)" + animations + "}}";
}

// The world point at distance `along` on the bone's x axis.
void tip(const spine::Bone& b, float along, float& x, float& y) {
    x = b.worldX + b.a * along;
    y = b.worldY + b.c * along;
}

// ---------------------------------------------------------------- IK

// "arm" at the origin, 10 long, aiming at "goal".
std::string oneBoneIk(const std::string& goal, const std::string& ik, const std::string& armExtra = "") {
    return R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","length":10)" + armExtra +
           R"(},{"name":"goal","parent":"root",)" + goal + R"(}],"ik":[{"name":"aim","bones":["arm"],"target":"goal")" +
           ik + "}]}";
}

TEST(SkeletonIk, OneBoneTurnsStretchesAndCompressesTowardsItsTarget) {
    struct Case {
        const char* name;
        std::string json;
        bool yDown;
        float rotation, scaleX, scaleY;
    };
    const Case cases[] = {
        // The goal straight up: a quarter turn.
        {"full mix", oneBoneIk(R"("x":0,"y":10)", ""), false, 90, 1, 1},
        {"half mix", oneBoneIk(R"("x":0,"y":10)", R"(,"mix":0.5)"), false, 45, 1, 1},
        {"no mix", oneBoneIk(R"("x":0,"y":10)", R"(,"mix":0)"), false, 0, 1, 1},
        // Screens turn y down: the turn is the same in the skeleton's frame.
        {"y down", oneBoneIk(R"("x":0,"y":10)", ""), true, 90, 1, 1},
        // Behind and below: -135 degrees.
        {"behind", oneBoneIk(R"("x":-5,"y":-5)", ""), false, -135, 1, 1},
        // The arm's own setup rotation does not change where it points.
        {"turned arm", oneBoneIk(R"("x":0,"y":10)", "", R"(,"rotation":30)"), false, 90, 1, 1},
        // 20 away, 10 long: stretched to twice its length, y too when uniform.
        {"too short", oneBoneIk(R"("x":0,"y":20)", ""), false, 90, 1, 1},
        {"stretch", oneBoneIk(R"("x":0,"y":20)", R"(,"stretch":true)"), false, 90, 2, 1},
        {"uniform stretch", oneBoneIk(R"("x":0,"y":20)", R"(,"stretch":true,"uniform":true)"), false, 90, 2, 2},
        // Half mix stretches half way: (2 - 1) * 0.5 + 1.
        {"half stretch", oneBoneIk(R"("x":20,"y":0)", R"(,"stretch":true,"mix":0.5)"), false, 0, 1.5f, 1},
        {"compress", oneBoneIk(R"("x":0,"y":5)", R"(,"compress":true)"), false, 90, 0.5f, 1},
        {"stretch does not compress", oneBoneIk(R"("x":0,"y":5)", R"(,"stretch":true)"), false, 90, 1, 1},
    };
    for (const Case& c : cases) {
        Posed p = load(c.json, c.yDown);
        ASSERT_NE(p.data, nullptr) << c.name << ": " << p.error;
        const spine::Bone& arm = p.bone("arm");
        EXPECT_NEAR(arm.arotation, c.rotation, 1e-3) << c.name;
        EXPECT_NEAR(arm.ascaleX, c.scaleX, 1e-4) << c.name;
        EXPECT_NEAR(arm.ascaleY, c.scaleY, 1e-4) << c.name;
        // The world x axis: turned by the rotation, as long as the scale, y flipped on screens.
        const float flip = c.yDown ? -1.0f : 1.0f;
        EXPECT_NEAR(arm.a, std::cos(c.rotation * kDeg) * c.scaleX, 1e-4) << c.name;
        EXPECT_NEAR(arm.c, std::sin(c.rotation * kDeg) * c.scaleX * flip, 1e-4) << c.name;
    }
}

// "upper" (10 long) and its child "lower" (10 long, at the upper's end),
// reaching for "goal".
std::string twoBoneIk(const std::string& goal, const std::string& ik) {
    return R"({"bones":[{"name":"root"},{"name":"upper","parent":"root","length":10},)"
           R"({"name":"lower","parent":"upper","x":10,"length":10},{"name":"goal","parent":"root",)" +
           goal + R"(}],"ik":[{"name":"leg","bones":["upper","lower"],"target":"goal")" + ik + "}]}";
}

TEST(SkeletonIk, TwoBonesReachBendBothWaysStretchAndSoften) {
    struct Case {
        const char* name;
        std::string json;
        bool yDown;
        float upper, lower;  // local rotations
        float tipX, tipY;    // the lower bone's end, in the skeleton's frame
    };
    const Case cases[] = {
        // The goal at (10, 10), sqrt(200) away: by the law of cosines the
        // joint opens to 90 degrees; bending anticlockwise keeps the upper
        // bone level, bending clockwise points it up.
        {"bend positive", twoBoneIk(R"("x":10,"y":10)", ""), false, 0, 90, 10, 10},
        {"bend negative", twoBoneIk(R"("x":10,"y":10)", R"(,"bendPositive":false)"), false, 90, -90, 10, 10},
        {"bend negative, y down", twoBoneIk(R"("x":10,"y":10)", R"(,"bendPositive":false)"), true, 90, -90, 10, 10},
        // Straight up at the same distance: the whole bend turned by 45.
        {"reach up", twoBoneIk(R"("x":0,"y":14.1421356)", ""), false, 45, 90, 0, 14.1421356f},
        // Out of reach: straight towards the goal, 20 long...
        {"out of reach", twoBoneIk(R"("x":30,"y":0)", ""), false, 0, 0, 20, 0},
        // ...or stretched by 30 / 20 along the upper bone, which the lower inherits.
        {"stretch", twoBoneIk(R"("x":30,"y":0)", R"(,"stretch":true)"), false, 0, 0, 30, 0},
        // Softness 4, goal 18 away, reach 20: the goal is 2 past reach - 4,
        // p = 2 / 8 - 1 = -0.75, reached = 20 - 4 * p * p = 17.75.
        {"softness", twoBoneIk(R"("x":18,"y":0)", R"(,"softness":4)"), false, -1, -1, 17.75f, 0},
        // Half mix: both bones half way from their setup rotations (0, 0).
        {"half mix", twoBoneIk(R"("x":10,"y":10)", R"(,"mix":0.5)"), false, 0, 45, -1000, -1000},
    };
    for (const Case& c : cases) {
        Posed p = load(c.json, c.yDown);
        ASSERT_NE(p.data, nullptr) << c.name << ": " << p.error;
        const spine::Bone& upper = p.bone("upper");
        const spine::Bone& lower = p.bone("lower");
        if (c.upper != -1) {
            EXPECT_NEAR(upper.arotation, c.upper, 1e-3) << c.name;
            EXPECT_NEAR(lower.arotation, c.lower, 1e-3) << c.name;
        }
        if (c.tipX != -1000) {
            float x, y;
            tip(lower, 10, x, y);
            EXPECT_NEAR(x, c.tipX, 1e-3) << c.name;
            EXPECT_NEAR(y, c.tipY * (c.yDown ? -1 : 1), 1e-3) << c.name;
        }
    }
}

TEST(SkeletonIk, DrawnCornersFollowTheBentLeg) {
    // A 10 x 2 box along the lower bone, centred 5 along it. Bent positive
    // towards (10, 10), the lower bone runs up from (10, 0): its local
    // (x, y) lies at (10 - y, x) in the skeleton.
    std::string json = twoBoneIk(R"("x":10,"y":10)", "");
    json.replace(json.size() - 1, 1,
                 R"(,"slots":[{"name":"s","bone":"lower","attachment":"box"}],)"
                 R"("skins":[{"name":"default","attachments":{"s":{"box":{"x":5,"width":10,"height":2}}}}]})");
    Posed p = load(json);
    ASSERT_NE(p.data, nullptr) << p.error;
    auto* box = dynamic_cast<spine::RegionAttachment*>(p.slot("s").getAttachment());
    ASSERT_NE(box, nullptr);
    float v[8];
    box->computeWorldVertices(p.slot("s"), v, 0, 2);
    // Bottom left (0, -1), top left (0, 1), top right (10, 1), bottom right (10, -1).
    const float want[8] = {11, 0, 9, 0, 9, 10, 11, 10};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(v[i], want[i], 1e-4) << i;
}

TEST(SkeletonIk, SkinRequiredConstraintActsOnlyWithASkinThatListsIt) {
    const std::string json =
        R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","length":10},{"name":"goal","parent":"root","y":10}],
"ik":[{"name":"aim","skin":true,"bones":["arm"],"target":"goal"}],
"skins":[{"name":"plain"},{"name":"aimed","ik":["aim"]}]})";
    Posed p = load(json);
    ASSERT_NE(p.data, nullptr) << p.error;
    EXPECT_NEAR(p.bone("arm").arotation, 0, 1e-4);
    p.skeleton->setSkin("aimed");
    p.skeleton->updateWorldTransform();
    EXPECT_NEAR(p.bone("arm").arotation, 90, 1e-3);
}

// ---------------------------------------------------------------- transform

// "target" at (20, 5) turned 30 degrees and scaled 2; "b" at the origin
// turned 10 degrees, constrained to it.
std::string transform(const std::string& constraint, const std::string& targetExtra = "") {
    return R"({"bones":[{"name":"root"},{"name":"target","parent":"root","x":20,"y":5,"rotation":30,)"
           R"("scaleX":2,"scaleY":2)" +
           targetExtra +
           R"(},{"name":"b","parent":"root","rotation":10}],)"
           R"("transform":[{"name":"t","bones":["b"],"target":"target")" +
           constraint + "}]}";
}

TEST(SkeletonTransform, WorldAndLocalAbsoluteAndRelativeMixes) {
    struct Case {
        const char* name;
        std::string json;
        float x, y, rotation, scaleX, scaleY;  // b's world position, x axis angle and axis lengths
        bool yDown = false;
    };
    const Case cases[] = {
        // All mixes 1: b takes the target's world transform.
        {"world, all", transform(""), 20, 5, 30, 2, 2},
        // Rotation half way from 10 to 30.
        {"world, half rotate", transform(R"(,"mixRotate":0.5,"mixX":0,"mixScaleX":0,"mixShearY":0)"), 0, 0, 20, 1, 1},
        // The offset turns on top of the target's rotation.
        {"world, offset rotation", transform(R"(,"mixX":0,"mixScaleX":0,"mixShearY":0,"rotation":15)"), 0, 0, 45, 1, 1},
        // With y down on screen the offset still turns anticlockwise in the skeleton's frame.
        {"world, offset rotation, y down", transform(R"(,"mixX":0,"mixScaleX":0,"mixShearY":0,"rotation":15)"), 0, 0,
         45, 1, 1, true},
        {"world, all, y down", transform(""), 20, 5, 30, 2, 2, true},
        // Older files' names: one mix for rotation, one for both axes.
        {"world, older names", transform(R"(,"rotateMix":0.5,"translateMix":0,"scaleMix":0,"shearMix":0)"), 0, 0, 20, 1,
         1},
        // x only, to the target's point (1, 0) in its own frame: 20 + 2 cos 30.
        {"world, x", transform(R"(,"mixRotate":0,"mixX":1,"mixY":0,"mixScaleX":0,"mixShearY":0,"x":1)"), 21.7320508f, 0,
         10, 1, 1},
        // x and y follow one mix when y has none of its own: 5 + 2 sin 30 = 6.
        {"world, xy", transform(R"(,"mixRotate":0,"mixX":1,"mixScaleX":0,"mixShearY":0,"x":1)"), 21.7320508f, 6, 10, 1,
         1},
        // Scale x half way from 1 to 2, y stays.
        {"world, scale x", transform(R"(,"mixRotate":0,"mixX":0,"mixScaleX":0.5,"mixScaleY":0,"mixShearY":0)"), 0, 0,
         10, 1.5f, 1},
        // Relative: the target's rotation and scale are added to b's own.
        {"world relative, rotate", transform(R"(,"relative":true,"mixX":0,"mixScaleX":0,"mixShearY":0)"), 0, 0, 40, 1,
         1},
        {"world relative, scale", transform(R"(,"relative":true,"mixRotate":0,"mixX":0,"mixShearY":0)"), 0, 0, 10, 2,
         2},
        // Local: from the target's local values.
        {"local, all", transform(R"(,"local":true)"), 20, 5, 30, 2, 2},
        {"local, half rotate", transform(R"(,"local":true,"mixRotate":0.5,"mixX":0,"mixScaleX":0,"mixShearY":0)"), 0, 0,
         20, 1, 1},
        {"local relative", transform(R"(,"local":true,"relative":true,"mixScaleX":0,"mixShearY":0)"), 20, 5, 40, 1, 1},
        {"local relative, scale", transform(R"(,"local":true,"relative":true,"mixRotate":0,"mixX":0,"mixShearY":0)"), 0,
         0, 10, 2, 2},
    };
    for (const Case& c : cases) {
        Posed p = load(c.json, c.yDown);
        ASSERT_NE(p.data, nullptr) << c.name << ": " << p.error;
        const spine::Bone& b = p.bone("b");
        const float flip = c.yDown ? -1.0f : 1.0f;
        EXPECT_NEAR(b.worldX, c.x, 1e-4) << c.name;
        EXPECT_NEAR(b.worldY, c.y * flip, 1e-4) << c.name;
        EXPECT_NEAR(std::atan2(b.c, b.a) / kDeg, c.rotation * flip, 1e-3) << c.name;
        EXPECT_NEAR(std::hypot(b.a, b.c), c.scaleX, 1e-4) << c.name;
        EXPECT_NEAR(std::hypot(b.b, b.d), c.scaleY, 1e-4) << c.name;
        // The applied values describe the same transform.
        EXPECT_NEAR(b.arotation, c.rotation, 1e-3) << c.name;
        EXPECT_NEAR(b.ascaleX, c.scaleX, 1e-4) << c.name;
    }
}

TEST(SkeletonTransform, ShearYTurnsTheYAxisTowardsTheTargets) {
    // The target's y axis leans 20 degrees past a right angle to its x axis.
    for (const bool local : {false, true}) {
        Posed p = load(transform(
            std::string(R"(,"mixRotate":0,"mixX":0,"mixScaleX":0,"mixShearY":0.5)") + (local ? R"(,"local":true)" : ""),
            R"(,"shearY":20)"));
        ASSERT_NE(p.data, nullptr) << p.error;
        const spine::Bone& b = p.bone("b");
        // Half of 20: b's y axis at 10 + 90 + 10 degrees, its length kept.
        EXPECT_NEAR(std::atan2(b.d, b.b) / kDeg, 110, 1e-3) << local;
        EXPECT_NEAR(std::hypot(b.b, b.d), 1, 1e-4) << local;
        EXPECT_NEAR(b.ashearY, 10, 1e-3) << local;
    }
}

TEST(SkeletonConstraints, AppliedInTheFilesOrder) {
    // "arm" aims up at "goal" (IK); "copy" takes arm's world rotation
    // (transform). Copied after the IK it is 90, before it 0.
    auto json = [](int ikOrder, int copyOrder) {
        return R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","length":10},)"
               R"({"name":"goal","parent":"root","y":10},{"name":"copy","parent":"root","x":50}],)"
               R"("ik":[{"name":"aim","order":)" +
               std::to_string(ikOrder) +
               R"(,"bones":["arm"],"target":"goal"}],)"
               R"("transform":[{"name":"t","order":)" +
               std::to_string(copyOrder) +
               R"(,"bones":["copy"],"target":"arm","mixX":0,"mixScaleX":0,"mixShearY":0}]})";
    };
    struct Case {
        int ik, copy;
        float copied;
    };
    const Case cases[] = {{0, 1, 90}, {1, 0, 0}, {0, 0, 90}};  // equal orders: IK first
    for (const Case& c : cases) {
        Posed p = load(json(c.ik, c.copy));
        ASSERT_NE(p.data, nullptr) << p.error;
        EXPECT_NEAR(p.bone("arm").arotation, 90, 1e-3);
        EXPECT_NEAR(p.bone("copy").arotation, c.copied, 1e-3) << c.ik << " " << c.copy;
    }
}

TEST(SkeletonConstraints, ChildrenOfConstrainedBonesFollowThem) {
    // A hand 10 along the IK-aimed arm ends up above the arm's origin.
    Posed p = load(R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","length":10},)"
                   R"({"name":"hand","parent":"arm","x":10},{"name":"goal","parent":"root","x":0,"y":10}],)"
                   R"("ik":[{"name":"aim","bones":["arm"],"target":"goal"}]})");
    ASSERT_NE(p.data, nullptr) << p.error;
    EXPECT_NEAR(p.bone("hand").worldX, 0, 1e-4);
    EXPECT_NEAR(p.bone("hand").worldY, 10, 1e-4);
}

TEST(SkeletonConstraints, DeepBoneChainsAreReadAndPosed) {
    // 100000 bones, each 1 along its parent, an IK constraint on the last
    // one aiming it up at a goal 1000 above the chain's end, (99999, 0).
    constexpr int n = 100000;
    std::string json = R"({"bones":[{"name":"b0"})";
    for (int i = 1; i < n; ++i)
        json.append(R"(,{"name":"b)")
            .append(std::to_string(i))
            .append(R"(","parent":"b)")
            .append(std::to_string(i - 1))
            .append(R"(","x":1})");
    json.append(
        R"(,{"name":"goal","parent":"b0","x":99999,"y":1000}],"ik":[{"name":"k","bones":["b99999"],"target":"goal"}]})");
    Posed p = load(json);
    ASSERT_NE(p.data, nullptr) << p.error;
    const spine::Bone& last = *p.skeleton->getBones()[n - 1];
    EXPECT_NEAR(last.worldX, n - 1, 1e-2);
    // Its world axis points up (its local rotation carries the chain's
    // rounding: 100000 parents each a little off a right angle).
    EXPECT_NEAR(std::atan2(last.c, last.a) / kDeg, 90, 1e-3);
}

// ---------------------------------------------------------------- path

// A path of two straight curves, each 30 long with its handles at thirds
// (so that it runs at constant speed): (0,0) to (30,0), then up to (30,30).
// Closed, it goes back down the diagonal, also with handles at thirds.
// Bones "a" and "b" (10 long) hang on the root, pointing down.
std::string path(const std::string& constraint, const std::string& bones = R"(["a"])") {
    return R"({"bones":[{"name":"root"},{"name":"a","parent":"root","length":10,"rotation":-90},)"
           R"({"name":"b","parent":"root","length":10,"rotation":-90}],)"
           R"("slots":[{"name":"rail","bone":"root","attachment":"rail"}],)"
           R"("skins":[{"name":"default","attachments":{"rail":{"rail":{"type":"path","vertexCount":9,)"
           R"("vertices":[10,10, 0,0, 10,0, 20,0, 30,0, 30,10, 30,20, 30,30, 20,20],"lengths":[30,60]}}}}],)"
           R"("path":[{"name":"p","bones":)" +
           bones + R"(,"target":"rail")" + constraint + "}]}";
}

TEST(SkeletonPath, PositionSpacingAndRotateModes) {
    struct Case {
        const char* name;
        std::string json;
        const char* bone;
        float x, y, rotation, scaleX;
    };
    const std::string fixed = R"(,"positionMode":"fixed")";
    const Case cases[] = {
        {"fixed position, tangent", path(fixed + R"(,"position":15)"), "a", 15, 0, 0, 1},
        {"on the second curve", path(fixed + R"(,"position":45)"), "a", 30, 15, 90, 1},
        {"percent position", path(R"(,"position":0.75)"), "a", 30, 15, 90, 1},
        // Past the open end the end tangent goes on.
        {"past the end", path(fixed + R"(,"position":70)"), "a", 30, 40, 90, 1},
        {"past the end, percent", path(R"(,"position":1.5)"), "a", 30, 60, 90, 1},
        {"before the start", path(fixed + R"(,"position":-5)"), "a", -5, 0, 0, 1},
        // The second bone: fixed spacing 30 after 15.
        {"fixed spacing", path(fixed + R"(,"position":15,"spacingMode":"fixed","spacing":30)", R"(["a","b"])"), "b", 30,
         15, 90, 1},
        // Length spacing: a's length 10 plus 5.
        {"length spacing", path(fixed + R"(,"position":0,"spacing":5)", R"(["a","b"])"), "b", 15, 0, 0, 1},
        // Percent spacing: half of the 60.
        {"percent spacing", path(fixed + R"(,"position":15,"spacingMode":"percent","spacing":0.5)", R"(["a","b"])"),
         "b", 30, 15, 90, 1},
        // Proportional: a takes 10 / 20 of half the path.
        {"proportional spacing",
         path(fixed + R"(,"position":0,"spacingMode":"proportional","spacing":0.5)", R"(["a","b"])"), "b", 15, 0, 0, 1},
        // Chain: a at (15, 0) points at the next place, (30, 15): 45 degrees;
        // chain scale also stretches it to reach there, sqrt(450) / 10.
        {"chain", path(fixed + R"(,"position":15,"spacingMode":"fixed","spacing":30,"rotateMode":"chain")"), "a", 15, 0,
         45, 1},
        {"chain scale", path(fixed + R"(,"position":15,"spacingMode":"fixed","spacing":30,"rotateMode":"chainScale")"),
         "a", 15, 0, 45, 2.1213203f},
        // Offsets and mixes.
        {"offset rotation", path(fixed + R"(,"position":15,"rotation":10)"), "a", 15, 0, 10, 1},
        {"half mixes", path(fixed + R"(,"position":16,"mixRotate":0.5,"mixX":0.5,"mixY":0)"), "a", 8, 0, -45, 1},
    };
    for (const Case& c : cases) {
        Posed p = load(c.json);
        ASSERT_NE(p.data, nullptr) << c.name << ": " << p.error;
        const spine::Bone& b = p.bone(c.bone);
        EXPECT_NEAR(b.worldX, c.x, 1e-3) << c.name;
        EXPECT_NEAR(b.worldY, c.y, 1e-3) << c.name;
        EXPECT_NEAR(std::atan2(b.c, b.a) / kDeg, c.rotation, 1e-2) << c.name;
        EXPECT_NEAR(std::hypot(b.a, b.c), c.scaleX, 1e-3) << c.name;
    }
}

TEST(SkeletonPath, ClosedPathWrapsAndEditorLengthsSetTheParameter) {
    // Closed: 60 + 30 sqrt(2) long; 15 before the start is 15 up the
    // diagonal from (0,0), heading back down it.
    std::string closed = path(R"(,"positionMode":"fixed","position":-15)");
    closed.replace(closed.find(R"("type":"path",)"), 14, R"("type":"path","closed":true,)");
    Posed p = load(closed);
    ASSERT_NE(p.data, nullptr) << p.error;
    EXPECT_NEAR(p.bone("a").worldX, 15 / std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(p.bone("a").worldY, 15 / std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(std::atan2(p.bone("a").c, p.bone("a").a) / kDeg, -135, 1e-2);
    // The second curve with both handles on its first knot: y(t) = 30 t^3.
    // At constant speed 45 is half way up it (y 15); with the editor's
    // lengths it is at t = 0.5 (y 3.75).
    for (const bool constant : {true, false}) {
        std::string bunched = path(R"(,"positionMode":"fixed","position":45)");
        bunched.replace(bunched.find("30,0, 30,10, 30,20,"), 19, "30,0, 30,0, 30,0,  ");
        if (!constant)
            bunched.replace(bunched.find(R"("type":"path",)"), 14, R"("type":"path","constantSpeed":false,)");
        Posed q = load(bunched);
        ASSERT_NE(q.data, nullptr) << q.error;
        EXPECT_NEAR(q.bone("a").worldX, 30, 1e-3) << constant;
        EXPECT_NEAR(q.bone("a").worldY, constant ? 15 : 3.75f, constant ? 0.05 : 1e-3) << constant;
    }
}

// ---------------------------------------------------------------- timelines

// Bone "b" at (0, 0), keyed from one value at 0 s to another at 1 s,
// posed at 0.5 s: linear keys give half way.
TEST(SkeletonTimelines, EveryBoneTimelineKind) {
    struct Case {
        const char* kind;
        const char* keys;
        float x, y, a, b, c, d;
    };
    const float h = std::sqrt(0.5f);
    const float c15 = std::cos(15 * kDeg), s15 = std::sin(15 * kDeg);
    const Case cases[] = {
        {"rotate", R"([{"value":0},{"time":1,"value":90}])", 0, 0, h, -h, h, h},
        {"translate", R"([{"x":0,"y":0},{"time":1,"x":10,"y":4}])", 5, 2, 1, 0, 0, 1},
        {"translatex", R"([{"value":0},{"time":1,"value":10}])", 5, 0, 1, 0, 0, 1},
        {"translatey", R"([{"value":0},{"time":1,"value":4}])", 0, 2, 1, 0, 0, 1},
        {"scale", R"([{"x":1,"y":1},{"time":1,"x":3,"y":2}])", 0, 0, 2, 0, 0, 1.5f},
        {"scalex", R"([{"value":1},{"time":1,"value":3}])", 0, 0, 2, 0, 0, 1},
        {"scaley", R"([{"value":1},{"time":1,"value":3}])", 0, 0, 1, 0, 0, 2},
        // Shear x turns the x axis only, shear y the y axis only.
        {"shear", R"([{"x":0,"y":0},{"time":1,"x":30,"y":0}])", 0, 0, c15, 0, s15, 1},
        {"shearx", R"([{"value":0},{"time":1,"value":30}])", 0, 0, c15, 0, s15, 1},
        {"sheary", R"([{"value":0},{"time":1,"value":30}])", 0, 0, 1, -s15, 0, c15},
    };
    for (const Case& c : cases) {
        Posed p = load(std::string(R"({"bones":[{"name":"root"},{"name":"b","parent":"root"}],"animations":{"a":{)"
                                   R"("bones":{"b":{")") +
                       c.kind + "\":" + c.keys + "}}}}}");
        ASSERT_NE(p.data, nullptr) << c.kind << ": " << p.error;
        p.at("a", 0.5f);
        const spine::Bone& b = p.bone("b");
        EXPECT_NEAR(b.worldX, c.x, 1e-4) << c.kind;
        EXPECT_NEAR(b.worldY, c.y, 1e-4) << c.kind;
        EXPECT_NEAR(b.a, c.a, 1e-4) << c.kind;
        EXPECT_NEAR(b.b, c.b, 1e-4) << c.kind;
        EXPECT_NEAR(b.c, c.c, 1e-4) << c.kind;
        EXPECT_NEAR(b.d, c.d, 1e-4) << c.kind;
    }
}

TEST(SkeletonTimelines, CurvesPerChannel) {
    // Translate from (0,0) to (10,4) over 1 s. x: Bezier handles on the
    // straight line (1/3, 10/3), (2/3, 20/3), which is linear; y: handles
    // (0, 4), (0, 4), so that time(t) = t^3 and value(t) = 4 (1 - (1-t)^3):
    // at 0.125 s, t = 0.5 and y = 4 * 0.875 = 3.5. Stepped holds the first
    // key's value until the next.
    Posed p = load(R"({"bones":[{"name":"root"},{"name":"b","parent":"root"}],"animations":{
"bezier":{"bones":{"b":{"translate":[{"x":0,"y":0,"curve":[0.3333333,3.333333,0.6666667,6.666667,0,4,0,4]},
                                       {"time":1,"x":10,"y":4}]}}},
"stepped":{"bones":{"b":{"translate":[{"x":0,"y":0,"curve":"stepped"},{"time":1,"x":10,"y":4}]}}},
"linear":{"bones":{"b":{"translate":[{"x":0,"y":0,"curve":"linear"},{"time":1,"x":10,"y":4}]}}}}})");
    ASSERT_NE(p.data, nullptr) << p.error;
    p.at("bezier", 0.125f);
    EXPECT_NEAR(p.bone("b").worldX, 1.25f, 1e-3);
    EXPECT_NEAR(p.bone("b").worldY, 3.5f, 1e-3);
    p.at("stepped", 0.99f);
    EXPECT_NEAR(p.bone("b").worldX, 0, 1e-6);
    p.at("stepped", 1.0f);
    EXPECT_NEAR(p.bone("b").worldX, 10, 1e-6);
    p.at("linear", 0.25f);
    EXPECT_NEAR(p.bone("b").worldY, 1, 1e-5);
}

TEST(SkeletonTimelines, ColourTimelinesIncludingTheDarkColour) {
    struct Case {
        const char* kind;
        const char* keys;
        float r, g, b, a, dr, dg, db;
    };
    // The slot's setup: white, alpha 0x80 / 255; dark 0x20 / 255.
    const float half = 0.5f, setupA = 128 / 255.0f, setupDark = 32 / 255.0f;
    const Case cases[] = {
        {"rgba", R"([{"color":"ff000000"},{"time":1,"color":"0000ffff"}])", half, 0, half, half, setupDark, setupDark,
         setupDark},
        {"rgb", R"([{"color":"ff0000"},{"time":1,"color":"0000ff"}])", half, 0, half, setupA, setupDark, setupDark,
         setupDark},
        {"alpha", R"([{"value":0},{"time":1,"value":1}])", 1, 1, 1, half, setupDark, setupDark, setupDark},
        {"rgba2", R"([{"light":"ff000000","dark":"000000"},{"time":1,"light":"0000ffff","dark":"ff00ff"}])", half, 0,
         half, half, half, 0, half},
        {"rgb2", R"([{"light":"ff0000","dark":"000000"},{"time":1,"light":"0000ff","dark":"00ff00"}])", half, 0, half,
         setupA, 0, half, 0},
    };
    for (const Case& c : cases) {
        Posed p = load(std::string(R"({"bones":[{"name":"root"}],)"
                                   R"("slots":[{"name":"s","bone":"root","color":"ffffff80","dark":"202020"}],)"
                                   R"("animations":{"a":{"slots":{"s":{")") +
                       c.kind + "\":" + c.keys + "}}}}}");
        ASSERT_NE(p.data, nullptr) << c.kind << ": " << p.error;
        p.at("a", 0.5f);
        const spine::Color& light = p.slot("s").getColor();
        const spine::Color& dark = p.slot("s").getDarkColor();
        EXPECT_NEAR(light.r, c.r, 1e-4) << c.kind;
        EXPECT_NEAR(light.g, c.g, 1e-4) << c.kind;
        EXPECT_NEAR(light.b, c.b, 1e-4) << c.kind;
        EXPECT_NEAR(light.a, c.a, 1e-4) << c.kind;
        EXPECT_NEAR(dark.r, c.dr, 1e-4) << c.kind;
        EXPECT_NEAR(dark.g, c.dg, 1e-4) << c.kind;
        EXPECT_NEAR(dark.b, c.db, 1e-4) << c.kind;
    }
}

TEST(SkeletonTimelines, ConstraintTimelines) {
    // IK: mix from 0 to 1 over 1 s (half a quarter turn at 0.5 s); the
    // bend direction holds from its key on.
    Posed ik = load(withAnimations(twoBoneIk(R"("x":10,"y":10)", ""),
                                   R"("a":{"ik":{"leg":[{"mix":0},{"time":1,"mix":1,"bendPositive":false}]}})"));
    ASSERT_NE(ik.data, nullptr) << ik.error;
    ik.at("a", 0.5f);
    EXPECT_NEAR(ik.bone("lower").arotation, 45, 1e-3);
    ik.at("a", 1.0f);
    EXPECT_NEAR(ik.bone("upper").arotation, 90, 1e-3);
    EXPECT_NEAR(ik.bone("lower").arotation, -90, 1e-3);
    // Transform: rotate mix from 0 to 1; the other mixes keyed 0.
    Posed t = load(withAnimations(transform(R"(,"mixX":0,"mixScaleX":0,"mixShearY":0)"),
                                  R"("a":{"transform":{"t":[{"mixRotate":0,"mixX":0,"mixScaleX":0,"mixShearY":0},)"
                                  R"({"time":1,"mixRotate":1,"mixX":0,"mixScaleX":0,"mixShearY":0}]}})"));
    ASSERT_NE(t.data, nullptr) << t.error;
    t.at("a", 0.5f);
    EXPECT_NEAR(t.bone("b").arotation, 20, 1e-3);
    EXPECT_NEAR(t.bone("b").worldX, 0, 1e-4);
    // Path: position from 0 to 30, spacing, and the translate mix.
    const std::string base = path(R"(,"positionMode":"fixed","spacingMode":"fixed")", R"(["a","b"])");
    Posed p = load(withAnimations(base, R"("a":{"path":{"p":{"position":[{"value":0},{"time":1,"value":30}],)"
                                        R"("spacing":[{"value":0},{"time":1,"value":20}],)"
                                        R"("mix":[{"mixRotate":1,"mixX":1},{"time":1,"mixRotate":1,"mixX":0}]}}})"));
    ASSERT_NE(p.data, nullptr) << p.error;
    p.at("a", 0.5f);
    // Position 15, translate mix 0.5 (y follows x): a goes half way from (0,0) to (15,0).
    EXPECT_NEAR(p.bone("a").worldX, 7.5f, 1e-3);
    // b: 15 + spacing 10 = 25, half way.
    EXPECT_NEAR(p.bone("b").worldX, 12.5f, 1e-3);
}

TEST(SkeletonTimelines, DeformFollowsALinkedMeshThatSharesItsParentsKeys) {
    auto json = [](const char* timelines) {
        return std::string(R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"copy"}],
"skins":[{"name":"default","attachments":{"s":{
  "m":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,4,0,0,4],"hull":3},
  "copy":{"type":"linkedmesh","parent":"m","path":"other","width":8,"height":8)") +
               timelines + R"(}}}}],
"animations":{"a":{"attachments":{"default":{"s":{"m":{"deform":[{"time":0},{"time":1,"offset":2,"vertices":[2,0]}]}}}}}}})";
    };
    struct Case {
        const char* timelines;
        float x1;  // the second vertex's x at 0.5 s
    };
    const Case cases[] = {
        {"", 5}, {R"(,"timelines":true)", 5}, {R"(,"timelines":false)", 4}, {R"(,"deform":false)", 4}};
    for (const Case& c : cases) {
        Posed p = load(json(c.timelines));
        ASSERT_NE(p.data, nullptr) << c.timelines << ": " << p.error;
        p.at("a", 0.5f);
        auto* mesh = dynamic_cast<spine::MeshAttachment*>(p.slot("s").getAttachment());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getPath(), "other");
        ASSERT_EQ(mesh->getWorldVerticesLength(), 6u) << c.timelines;
        EXPECT_EQ(mesh->getTriangles().size(), 3u);
        float v[6];
        mesh->computeWorldVertices(p.slot("s"), 0, 6, v, 0, 2);
        EXPECT_NEAR(v[2], c.x1, 1e-4) << c.timelines;
        EXPECT_NEAR(v[5], 4, 1e-4) << c.timelines;
    }
}

TEST(SkeletonTimelines, SequencesShowTheirPicturesInEachMode) {
    // Pictures f1, f2 and f3 side by side on a 30 x 10 page; each key shows
    // pictures for 0.1 s from its index.
    const std::string atlas = "\npage.png\nsize: 30, 10\nf1\n  bounds: 0, 0, 10, 10\nf2\n  bounds: 10, 0, 10, 10\n"
                              "f3\n  bounds: 20, 0, 10, 10\n";
    auto json = [](const std::string& mode) {
        return R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"f"}],
"skins":[{"name":"default","attachments":{"s":{"f":{"width":10,"height":10,"sequence":{"count":3,"start":1,"setup":1}}}}}],
"animations":{"a":{"attachments":{"default":{"s":{"f":{"sequence":[{"time":0.5,"mode":")" +
               mode + R"(","index":0,"delay":0.1}]}}}}}}})";
    };
    struct Case {
        const char* mode;
        float time;
        const char* region;
    };
    const Case cases[] = {
        {"hold", 0.4f, "f2"},  // before the key: the setup picture
        {"hold", 0.75f, "f1"},        {"once", 0.65f, "f2"},
        {"once", 0.95f, "f3"},      // held at the last
        {"loop", 0.85f, "f1"},      // step 3 of 3 pictures
        {"pingpong", 0.85f, "f2"},  // 0 1 2 1 0 ...
        {"onceReverse", 0.55f, "f3"}, {"onceReverse", 0.95f, "f1"},
        {"loopReverse", 0.65f, "f2"}, {"pingpongReverse", 0.85f, "f2"},
    };
    for (const Case& c : cases) {
        Posed p = load(json(c.mode), false, atlas);
        ASSERT_NE(p.data, nullptr) << c.mode << ": " << p.error;
        p.at("a", c.time);
        auto* region = dynamic_cast<spine::RegionAttachment*>(p.slot("s").getAttachment());
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->getRegion(), p.atlas->findRegion(c.region)) << c.mode << " " << c.time;
        // The quad's texture coordinates are the picture's.
        const float u = p.atlas->findRegion(c.region)->u;
        EXPECT_NEAR(region->getUVs()[0], u, 1e-6) << c.mode << " " << c.time;
    }
}

// ---------------------------------------------------------------- read, not applied

TEST(SkeletonUnapplied, EachKindIsLoggedOnceAndTheRestStillPoses) {
    const std::string json = R"({"skeleton":{"spine":"4.2"},
"bones":[{"name":"root"},{"name":"arm","parent":"root","length":10},{"name":"goal","parent":"root","y":10},
         {"name":"odd","parent":"root","inherit":"sideways"}],
"slots":[{"name":"s","bone":"root","attachment":"c","blend":"additive"},{"name":"t","bone":"root","dark":"101010"}],
"ik":[{"name":"aim","bones":["arm"],"target":"goal"}],
"physics":[{"name":"wobble","bone":"arm"}],
"skins":[{"name":"default","attachments":{"s":{"c":{"type":"clipping","vertexCount":3,"vertices":[0,0,1,0,0,1]},
                                                   "c2":{"type":"clipping","vertexCount":3,"vertices":[0,0,1,0,0,1]}}}}],
"events":{"step":{"int":1}},
"animations":{"a":{"bones":{"arm":{"inherit":[{"inherit":"noScale"}],"wiggle":[{"time":0}]}},
                   "slots":{"s":{"flash":[{"time":0}]}},
                   "events":[{"time":0.5,"name":"step"}]}}})";
    CapturedLog log;
    auto system = std::make_unique<BonesSystem_Spine>();
    system->Init(L"mem/odd.json", L"mem", json.data(), json.size(), nullptr, 0);
    ASSERT_EQ(system->GetSkeletonCount(), 1) << log.Text();
    const std::string text = log.Text();
    for (const char* what : {"clipping attachment \"c\"", "physics constraints are not applied",
                             "bone timeline \"inherit\" is not applied", "bone timeline \"wiggle\" is not applied",
                             "slot timeline \"flash\" is not applied", "the dark colour of slot \"t\" is not drawn",
                             "bone \"odd\" inherits its parent's transform in an unknown way"}) {
        const std::string line = std::string("spine: mem/odd.json: ") + what;
        EXPECT_NE(text.find(line), std::string::npos) << what << "\n" << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << what << "\n" << text;
    }
    // The two clipping attachments are two lines; events and blend modes none.
    EXPECT_NE(text.find("clipping attachment \"c2\""), std::string::npos) << text;
    EXPECT_EQ(text.find("event"), std::string::npos) << text;
    EXPECT_EQ(text.find("blend"), std::string::npos) << text;
    // The IK still poses.
    const int id = system->SetAnimation("a", false);
    system->Update(id, 0.6f, false);
    system->GetSkeleton(id)->updateWorldTransform();
    EXPECT_NEAR(system->GetSkeleton(id)->getBones()[1]->arotation, 90, 1e-3);
}

TEST(SkeletonUnapplied, HostileConstraintsLinkedMeshesAndSequencesFailCleanly) {
    const std::string bones = R"("bones":[{"name":"root"},{"name":"a","parent":"root"},{"name":"b","parent":"a"},)"
                              R"({"name":"c","parent":"b"},{"name":"d","parent":"root"}],)";
    const std::string slotS = R"("slots":[{"name":"s","bone":"root"}],)";
    struct Case {
        const char* name;
        std::string json;
        const char* why;
    };
    const Case cases[] = {
        {"IK of three bones", "{" + bones + R"("ik":[{"name":"k","bones":["a","b","c"],"target":"d"}]})",
         "needs one bone or a bone and its child"},
        {"IK of unrelated bones", "{" + bones + R"("ik":[{"name":"k","bones":["a","d"],"target":"c"}]})",
         "needs one bone or a bone and its child"},
        {"IK without target", "{" + bones + R"("ik":[{"name":"k","bones":["a"]}]})", "does not exist"},
        {"IK without bones", "{" + bones + R"("ik":[{"name":"k","bones":[],"target":"a"}]})", "has no bones"},
        {"IK twice",
         "{" + bones + R"("ik":[{"name":"k","bones":["a"],"target":"d"},{"name":"k","bones":["b"],"target":"d"}]})",
         "defined twice"},
        {"transform bone", "{" + bones + R"("transform":[{"name":"t","bones":["zz"],"target":"a"}]})",
         "does not exist"},
        {"path target", "{" + bones + R"("path":[{"name":"p","bones":["a"],"target":"nowhere"}]})", "does not exist"},
        {"path mode", "{" + bones + slotS + R"("path":[{"name":"p","bones":["a"],"target":"s","rotateMode":"spin"}]})",
         "unknown rotate mode"},
        {"skin constraint", "{" + bones + R"("skins":[{"name":"x","ik":["ghost"]}]})", "does not exist"},
        {"IK timeline", "{" + bones + R"("animations":{"x":{"ik":{"ghost":[{"time":0}]}}}})", "does not exist"},
        {"linked mesh parent",
         "{" + bones + slotS +
             R"("skins":[{"name":"default","attachments":{"s":{"l":{"type":"linkedmesh","parent":"m"}}}}]})",
         "not a mesh of its slot"},
        {"linked mesh skin",
         "{" + bones + slotS +
             R"("skins":[{"name":"default","attachments":{"s":{"l":{"type":"linkedmesh","parent":"m","skin":"zz"}}}}]})",
         "skin that does not exist"},
        {"linked to linked", "{" + bones + slotS + R"("skins":[{"name":"default","attachments":{"s":{
  "m":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,4,0,0,4]},
  "l":{"type":"linkedmesh","parent":"m"},"l2":{"type":"linkedmesh","parent":"l"}}}}]})",
         "not a mesh of its slot"},
        {"sequence count",
         "{" + bones + slotS + R"("skins":[{"name":"default","attachments":{"s":{"r":{"sequence":{"count":0}}}}}]})",
         "out of range"},
        {"sequence setup",
         "{" + bones + slotS +
             R"("skins":[{"name":"default","attachments":{"s":{"r":{"sequence":{"count":2,"setup":2}}}}}]})",
         "out of range"},
        {"sequence mode", "{" + bones + slotS + R"("skins":[{"name":"default","attachments":{"s":{"r":{}}}}],
"animations":{"x":{"attachments":{"default":{"s":{"r":{"sequence":[{"mode":"bounce"}]}}}}}}})",
         "sequence mode \"bounce\" is unknown"},
    };
    for (const Case& c : cases) {
        Posed p = load(c.json);
        EXPECT_EQ(p.data, nullptr) << c.name;
        EXPECT_NE(p.error.find(c.why), std::string::npos) << c.name << ": " << p.error;
    }
}

}  // namespace
