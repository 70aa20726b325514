/*
 * Builds a tree below the database's game: each scene gets two objects, and each object one action
 * with two parts. Four texts are made first, since objects and parts link to them, and one running
 * counter deals them out in turn. The content depends only on the scene count.
 */
#pragma once
// A small game database touching every kind of stored value the loaders
// read: names, links and link lists, text languages with speech, actions
// with parts. The binary and XML project seeds are written from it.

#include <string>
#include <vector>

#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"

inline void BrnFillSampleProject(TBrennacGame& db, int scenes) {
    const TBrnObjRef game = db.GetGame();
    std::vector<TBrnObjRef> texts;
    for (int i = 0; i < 4; ++i) {
        TBrnObjRef t = db.CreateObject(eTexts, TBrnObjRef(), -1, true);
        t.SetName(TCharHolder(("text " + std::to_string(i)).c_str()));
        TTextLanguage line;
        line.text = TCharHolder(("Look <b>there</b> & \"here\", number " + std::to_string(i)).c_str());
        line.speech = TCharHolder(("speech/line" + std::to_string(i) + ".ogg").c_str());
        line.language = i % 2;
        // The same entry goes in twice, so each text holds two lines of one language.
        t.GetObjectPointer()->SetValue(TTText::TextTextLanguages, std::vector<TTextLanguage>{line, line});
        texts.push_back(t);
    }
    size_t next = 0;
    for (int s = 0; s < scenes; ++s) {
        TBrnObjRef scene = db.CreateObject(eScenes, game, TTGame::GameSceneLinks, true);
        scene.SetName(TCharHolder(("scene " + std::to_string(s)).c_str()));
        for (int o = 0; o < 2; ++o) {
            TBrnObjRef object = db.CreateObject(eObjects, scene, TTScene::SceneObjects, true);
            object.SetName(TCharHolder(("object " + std::to_string(s) + "/" + std::to_string(o)).c_str()));
            // The counter runs on across scenes: the first object takes text 0 and its parts 1 and
            // 2, the second takes 3, then 0 and 1. A scene uses six, so the next starts at text 2.
            object.SetLink(TTObject::ObjectName, texts[next++ % texts.size()], false);
            TBrnObjRef action = db.CreateObject(eActions, object, 172, true);
            for (int p = 0; p < 2; ++p) {
                TBrnObjRef part = db.CreateObject(eActionParts, action, TTAction::ActionActionParts, true);
                part.SetLink(TTActionPart::ActionPartLink, texts[next++ % texts.size()], false);
            }
        }
    }
}
