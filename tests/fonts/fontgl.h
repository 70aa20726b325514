#pragma once
// A white 320 x 160 scene on the shared GL window for the text drawing tests.

#include <gtest/gtest.h>

#include <memory>

#include "testutil/graphicsharness.h"

class FontGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        h = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 160), wxSize(320, 160));
        if (!h->Ok())
            GTEST_SKIP() << "no OpenGL: run under X or xvfb-run";
        h->G().SetClearColor(0xffffff);
    }
    std::unique_ptr<brntest::GraphicsHarness> h;
};
