// Entering a menu scene from a playable scene suspends the running actions
// and animations; leaving it resumes them; menu to menu changes nothing.
#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/typegroup.h"

using namespace controltest;

namespace {

// The running scenes are the real stand-ins; the actions and animations
// record what the menu switch asks of them.
struct MenuRuntime : FakeRuntime {
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<TRunningScene>(); }
    void StopRunningActions() override { note("stopActions"); }
    void ContinueStoppedActions() override { note("continueActions"); }
    void StopRunningAnimations() override { note("stopAnimations"); }
    void ContinueStoppedAnimations() override { note("continueAnimations"); }
};

class MenuSwitch : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        menuRuntime.Install();
        Project p = HeroProject();
        p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
                   "</Character></Characters>\n"
                   "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Menu\" "
                   "SceneIsMenu=\"T\"/><Scene id=\"2\" name=\"Options\" SceneIsMenu=\"T\"/></Scenes>\n";
        ASSERT_TRUE(Load(p));
        control->InitAfterLoadingScreen();
        recorder.calls.clear();
    }
    std::vector<std::string> Show(int scene) {
        recorder.calls.clear();
        control->GetSceneControl().ShowScene(Object(eScenes, scene), false, false);
        std::vector<std::string> out;
        for (const std::string& c : recorder.calls)
            if (c.find("Actions") != std::string::npos || c.find("Animations") != std::string::npos)
                out.push_back(c);
        return out;
    }
    MenuRuntime menuRuntime;
};

TEST_F(MenuSwitch, MenusSuspendAndResumeTheRunningActionsAndAnimations) {
    EXPECT_EQ(Show(1), (std::vector<std::string>{"stopActions", "stopAnimations"}));
    EXPECT_EQ(Show(2), std::vector<std::string>{});
    EXPECT_EQ(Show(0), (std::vector<std::string>{"continueActions", "continueAnimations"}));
    EXPECT_EQ(Show(0), std::vector<std::string>{});
}

}  // namespace
