// Component records: what each record holds when built by default, and the
// pool operations the owners use on them.
#include <gtest/gtest.h>

#include "player/components/components.h"
#include "player/components/renderComponents.h"

namespace {

// Entities and their component pools sit behind the global EE(), so each test starts from a reset
// store and leaves an empty one behind. The tests create entities, add records with or without
// constructor values, and read them back through the pools. Pointers from FAdd and FGet point into
// those pools and may go stale when more records of the same type are added.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override { EE()->Reset(); }
    void TearDown() override { EE()->Reset(); }
};

// Compares with ==, so the matrix must be exactly the identity, with no tolerance for rounding.
bool IsIdentity(const TMatrix3& m) {
    TMatrix3 id;
    id.Identity();
    return m == id;
}

TEST_F(RecordsTest, DefaultsAsOwnersExpectThem) {
    const uint32_t e = EE()->CreateEntity();
    // No FAdd comes before this: CreateEntity attaches the parent record itself, with -1 meaning
    // no parent.
    const EParent* p = EE()->FGet<EParent>(e);
    EXPECT_EQ(p->parent, -1);
    EXPECT_EQ(p->depth, 0);
    EXPECT_FLOAT_EQ(p->order, -1.0f);

    const RColor* c = EE()->FAdd<RColor>(e);
    EXPECT_FLOAT_EQ(c->red + c->green + c->blue + c->alpha, 4.0f);
    const RTransform* t = EE()->FAdd<RTransform>(e);
    EXPECT_TRUE(IsIdentity(t->matrix));
    EXPECT_TRUE(IsIdentity(t->inverse));
    EXPECT_FALSE(t->flag);
    const EPhysicsBody* b = EE()->FAdd<EPhysicsBody>(e);
    EXPECT_EQ(b->body, nullptr);
    EXPECT_FLOAT_EQ(b->smoothedPosition.x + b->previousPosition.y + b->smoothedAngle + b->previousAngle, 0.0f);
    EXPECT_FLOAT_EQ(EE()->FAdd<RBrightness>(e)->brightness, 1.0f);
    EXPECT_EQ(EE()->FAdd<RParticlesLuaIndex>(e)->luaRef, -1);
    EXPECT_EQ(EE()->FAdd<EWalkPosition>(e)->position, wxPoint(0, 0));
    const RSceneScroll* s = EE()->FAdd<RSceneScroll>(e);
    EXPECT_FLOAT_EQ(s->scroll.x + s->scroll.y, 0.0f);
    EXPECT_EQ(s->viewSize.width + s->sceneSize.height, 0);
    EXPECT_EQ(s->scrollArea, wxRect(0, 0, 0, 0));
    EXPECT_FALSE(s->scrollOnEdges);
}

TEST_F(RecordsTest, ClonedTransformCopiesMatricesWithFlagFalse) {
    const uint32_t a = EE()->CreateEntity(), b = EE()->CreateEntity();
    RTransform* t = EE()->FAdd<RTransform>(a);
    t->matrix.Translate(5, 6);
    t->inverse.Translate(-5, -6);
    // Set to true so that the false on the copy can only come from the argument passed below.
    t->flag = true;
    const RTransform original = *t;  // adding to the pool may move its values
    const RTransform* copy = EE()->FAdd<RTransform>(b, original.matrix, original.inverse, false);
    EXPECT_EQ(copy->matrix, original.matrix);
    EXPECT_EQ(copy->inverse, original.inverse);
    EXPECT_FALSE(copy->flag);
}

TEST_F(RecordsTest, AssignOrReplaceAndRemove) {
    const uint32_t e = EE()->CreateEntity();
    EE()->FAssignOrReplace<RScrollFactor>(e, 0.5f, 1.0f);
    // The second call must overwrite the first record: factorX reads 2, not 0.5.
    EE()->FAssignOrReplace<RScrollFactor>(e, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(EE()->FGet<RScrollFactor>(e)->factorX, 2.0f);
    EE()->FAssignOrReplace<ECharacterOnScene>(e);
    // Assigning a record without values twice still leaves one: the first removal succeeds and the
    // second finds nothing.
    EE()->FAssignOrReplace<ECharacterOnScene>(e);
    EXPECT_TRUE(EE()->Has<ECharacterOnScene>(e));
    EXPECT_TRUE(EE()->FRemove<ECharacterOnScene>(e));
    EXPECT_FALSE(EE()->FRemove<ECharacterOnScene>(e));
    int shader = 0;
    // The address of a local int stands in for the shader. It is only stored and compared, so it
    // must not be dereferenced as a TShader.
    EE()->FAssignOrReplace<TShader*>(e, reinterpret_cast<TShader*>(&shader));
    EXPECT_EQ(*EE()->FGet<TShader*>(e), reinterpret_cast<TShader*>(&shader));
    EXPECT_TRUE(EE()->FRemove<TShader*>(e));
    EE()->FAssignOrReplace<RMovie>(e, nullptr, 1.0f, 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(EE()->FGet<RMovie>(e)->scale, 0.5f);
}

TEST_F(RecordsTest, OwnerPointersAreComponentsOfTheirOwnType) {
    const uint32_t e = EE()->CreateEntity();
    int object = 0, scene = 0;
    EE()->FAdd<TObject*>(e, reinterpret_cast<TObject*>(&object));
    EE()->FAdd<TGScene*>(e, reinterpret_cast<TGScene*>(&scene));
    EXPECT_EQ(*EE()->FGet<TObject*>(e), reinterpret_cast<TObject*>(&object));
    EXPECT_EQ(*EE()->FGet<TGScene*>(e), reinterpret_cast<TGScene*>(&scene));
    // Asking for a type the entity lacks gives null, which is how code can tell the kinds of owner
    // apart.
    EXPECT_EQ(EE()->FGet<TButton*>(e), nullptr);
    EXPECT_NE(EE()->TypeIndex<TObject*>(), EE()->TypeIndex<TGScene*>());
}

}  // namespace
