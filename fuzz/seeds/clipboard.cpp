// Clipboard texts as the editor's clipboard writes them: a scene's object
// with its animation and sprites, copied whole; two sprites of the animation
// copied by their indices; and two scenes at once. The target's first byte
// picks the paste position of the sprites.

#include <string>
#include <vector>

#include "data/migration/migrationutil.h"
#include "data/schema/brennacgame.h"
#include "data/schema/clipboard.h"
#include "files/brennacLoad.h"
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    TBrennacGame game;
    TBrnObjRef scene = game.CreateObject(eScenes, game.GetGame(), brnField("GameSceneLinks"), false);
    scene.SetName(TCharHolder(wxString(L"Harbour")));
    TBrnObjRef other = game.CreateObject(eScenes, game.GetGame(), brnField("GameSceneLinks"), false);
    other.SetName(TCharHolder(wxString(L"Pier")));
    TBrnObjRef object = game.CreateObject(eObjects, scene, brnField("SceneObjects"), false);
    object.SetName(TCharHolder(wxString(L"Lamp")));
    TBrnObjRef animation = game.CreateObject(eAnimations, object, brnField("ObjectAnimations"), false);
    std::vector<TSprite> sprites(3);
    animation.SetValue(brnField("AnimationSprites"), sprites, eSendNever);
    {
        TBrennacClipboard clip;
        TBList list;
        list.push_back(object, false);
        clip.CopyToClipboard(list);
        seeds.Add("object", std::string(1, '\2') + std::string(brnSaveProjectToString(clip).mb_str()));
    }
    {
        TBrennacClipboard clip;
        clip.CopyToClipboardIndizes(animation, {0, 2});
        seeds.Add("sprites", std::string(1, '\1') + std::string(brnSaveProjectToString(clip).mb_str()));
    }
    {
        TBrennacClipboard clip;
        TBList list;
        list.push_back(scene, false);
        list.push_back(other, false);
        clip.CopyToClipboard(list);
        seeds.Add("scenes", std::string(1, '\0') + std::string(brnSaveProjectToString(clip).mb_str()));
    }
}
