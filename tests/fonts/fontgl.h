#pragma once
// A white 320 x 160 scene on the shared GL window for the text drawing tests.
// One front end serves every test of the process (like the GL window itself).

#include <gtest/gtest.h>

#include "testutil/graphicsharness.h"

class FontGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        static brntest::GraphicsHarness* shared = new brntest::GraphicsHarness(wxSize(320, 160), wxSize(320, 160));
        h = shared;
        if (!h->Ok())
            GTEST_SKIP() << "no OpenGL: run under X or xvfb-run";
        graphics = h->front.get();
        h->G().SetClearColor(0xffffff);
    }
    // Tests without drawing see no front end, as before this suite.
    void TearDown() override { graphics = nullptr; }
    brntest::GraphicsHarness* h = nullptr;
};
