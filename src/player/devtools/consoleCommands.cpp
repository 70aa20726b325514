// The console's command language: the command word, the argument words of
// each command, the actions they run, the completion lists and the help.
#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "base/wxtextfile.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/scene.h"
#include "graphics/graphics.h"
#include "player/action/actionGame.h"
#include "player/animation/animationGame.h"
#include "player/control/gameControl.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/devtools/console.h"
#include "player/savegame/savegameManaged.h"
#include "script/brnLua.h"

namespace {

// Null as long as the game parts do not exist yet. Callers test for that and then do nothing or
// return an empty handle.
TBrennac* consoleGame() { return GameParts() ? GameParts()->GetGame() : nullptr; }

// Clearing out first means that without a game the caller still gets an empty handle and no
// leftover from an earlier search. SetCharacterToObject and SetCharacterToScene count on this:
// they ignore the returned bool and test IsEmpty() afterwards.
bool consoleLookUp(const wxString& name, int table, TBrnObjRef& out) {
    out = TBrnObjRef();
    TBrennac* g = consoleGame();
    return g && g->GetObjectByName(name, table, out);
}

// Goes through the name's multibyte form, the same form in which sceneObjectNamed and itemNamed
// compare, so a name taken from the completion list can be found again.
wxString consoleNameOf(const TBrnObjRef& o) { return wxString(o.GetName().mb_str()); }

// The first of the scene's objects named exactly so; empty when none.
TBrnObjRef sceneObjectNamed(const TBrnObjRef& scene, const wxString& name) {
    // The comparison is exact and heeds case, unlike the one for command words: "door" does not
    // find "Door". When two objects share a name, the one stored first in the scene wins.
    TBList objects;
    scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
    const std::string wanted = name.mb_str();
    for (TBrennacObject* o : objects)
        if (o && wanted == o->GetName().mb_str())
            return TBrnObjRef(o);
    return TBrnObjRef();
}

// Empty while no scene is running, for instance before the game has started. ShowObjectAnimation
// and the completion of object names start from this scene.
TBrnObjRef runningSceneObject() {
    if (!GameParts() || !GameParts()->GetScene())
        return TBrnObjRef();
    return GameParts()->GetScene()->GetObject();
}

// Puts a character at an object: in its own scene it only moves there,
// into another scene it is placed at the object (and the scene's characters
// are seated again when the running scene is involved).
void placeCharacterAtObject(const TBrnObjRef& character, const TBrnObjRef& object, int direction) {
    if (object.IsEmpty() || !g_pGameControl)
        return;
    // An object's parent is its scene. Comparing it with the scene the character is linked to
    // decides between the plain move below and the change of scene after it.
    const TBrnObjRef objectScene = object.GetParent();
    const TBrnObjRef characterScene = character.GetLink(TTCharacter::CharacterScene);
    TRuntimeCharacter* runtime = GameParts()->FindCharacter(character);
    // Within one scene it is enough to write the character's data, so no runtime character is
    // needed here. Only ObjectPosition is used, without the offset that the other branch adds. A
    // direction of -1 means the character keeps the way it faces.
    if (objectScene == characterScene) {
        // A second handle is needed because the parameter is const and SetValue is called on the
        // copy; both stand for the same character.
        TBrnObjRef c = character;
        c.SetValue(TTCharacter::CharacterPosition, object.GetPoint(TTObject::ObjectPosition), eSendChanged);
        if (direction != -1)
            c.SetValue(TTCharacter::CharacterDirection, direction, eSendChanged);
        return;
    }
    // A change of scene is carried out by the runtime character, so without one nothing is moved.
    if (!runtime)
        return;
    // Position and offset are added before the test below, so an object at (0, 0) with offset (30,
    // 40) gives (30, 40) and counts as placed.
    wxPoint point = object.GetPoint(TTObject::ObjectPosition) + object.GetPoint(TTObject::ObjectOffset);
    // A sum of (-1, -1) or (0, 0) is taken as an object without a place of its own. The scene's
    // first object then lends its position, but only if both coordinates are above zero; otherwise
    // the original point stays.
    if (point == wxPoint(-1, -1) || point == wxPoint(0, 0)) {
        TBList objects;
        objectScene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
        if (!objects.empty()) {
            const wxPoint first = TBrnObjRef(objects.front()).GetPoint(TTObject::ObjectPosition);
            if (first.x > 0 && first.y > 0)
                point = first;
        }
    }
    const TBrnObjRef current = runningSceneObject();
    // characterScene was read before the move, so it still names the scene the character leaves.
    // The running scene is affected both when the character arrives in it and when it departs from
    // it; in other cases its characters need no new seating.
    const bool involved = !current.IsEmpty() && (objectScene == current || characterScene == current);
    runtime->AssignToScene(objectScene, point, direction);
    if (involved && GameParts()->GetScene())
        GameParts()->GetScene()->SetCharacters();
    Runtime().objects->ResetEventInfo();
}

// Shown as it stands by ShowHelp, where the empty strings become blank lines. Parsing and
// completion do not read this table: a new command also needs its entry in the keyword tables, in
// the lists of FillOptions and in FillStateStack.
const wchar_t* const kHelp[] = {
    L"ADD ITEM item",
    L"",
    L"CHANGE CHARACTER character",
    L"CHANGE SCENE scene [object]",
    L"",
    L"CLEAR LOG",
    L"CLEAR TRACE [ANIMATION|ACTION]",
    L"",
    L"EXEC <Scripting-Command>",
    L"",
    L"PRINT ACTIONS",
    L"PRINT ANIMATIONS",
    L"PRINT CACHE",
    L"PRINT CHARACTERS",
    L"PRINT CONDITIONS",
    L"PRINT LOG",
    L"PRINT PRELOADEDANIMATIONS",
    L"PRINT SCENES",
    L"PRINT SOUNDS",
    L"PRINT TEXTURES",
    L"PRINT VALUES",
    L"",
    L"REMOVE ITEM item",
    L"REMOVE ACTION [action|actionId]",
    L"REMOVE ANIMATION [animation|animationId]",
    L"",
    L"SET CONDITION condition [TRUE|FALSE]",
    L"SET VALUE value number",
    L"SET CURRENTCHARACTER character",
    L"SET CHARACTERTOOBJECT character object",
    L"SET CHARACTERTOSCENE character scene",
    L"SET CHARACTERTOSCENEOBJECT character scene object",
    L"SET OUTFIT character outfit",
    L"SET TRACE [ANIMATION|ACTION] [ON|OFF]",
    L"SET CONSOLEALPHA alpha",
    L"SET CONSOLEFONT fontnr",
    L"SET CONSOLEBGCOLOR color",
    L"SET CONSOLEBGALPHA alpha",
    L"SET CONSOLECOMMANDBGCOLOR color",
    L"SET CONSOLECOMMANDBGALPHA alpha",
    L"SET CONSOLETEXTWRAP [ON|OFF]",
    L"",
    L"SHOW ANIMATIONDETAILS [ON|OFF]",
    L"SHOW OBJECTANIMATION object animation",
    L"SHOW CHARACTERANIMATION character animation",
    L"SHOW SCENE scene",
    L"SHOW CHARACTER character",
    L"SHOW TEXTURES [ON|OFF]",
    L"",
};

// One row of a keyword table: the word as typed and the enumerator it stands for.
struct TKeyword {
    const wchar_t* word;
    int code;
};

// Compares whole words without regard to case, so "scene" finds SCENE but "SCEN" finds nothing.
// Because no prefix counts, CHARACTERTOSCENE cannot hide CHARACTERTOSCENEOBJECT, whatever their
// order in the table. A miss gives -1, which no enumerator uses, and so ends in the default
// branches of the switches.
int keywordCode(const wxString& word, const TKeyword* table, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (word.CmpNoCase(table[i].word) == 0)
            return table[i].code;
    return -1;
}

// Takes the table's length from its type, so a row added to a table is searched without a count to
// keep in step.
template <size_t N>
int keywordCode(const wxString& word, const TKeyword (&table)[N]) {
    return keywordCode(word, table, N);
}

// The completion list for the first word, in the order shown. Words with a common beginning have
// to stay next to each other, as FilterOptions offers a single unbroken run: "S" yields SET, SHOW
// and SAVE because these three are neighbours.
const wchar_t* const kCommandWords[] = {L"ADD",    L"CHANGE", L"CLEAR", L"EXEC", L"HELP", L"PRINT",
                                        L"REMOVE", L"SET",    L"SHOW",  L"SAVE", L"LOAD"};

// Appends without clearing, so a list can be put together from several calls, as FillOptions does
// for SHOW.
void addAll(std::vector<wxString>& out, std::initializer_list<const wchar_t*> words) {
    for (const wchar_t* w : words)
        out.emplace_back(w);
}

// The candidate's first characters equal the prefix, A to Z matching a to z
// (as a comparison without case of the candidate's start would find),
// without copying the candidate.
bool optionStartsWith(const wxString& candidate, const wxString& prefix) {
    // A candidate shorter than the prefix cannot match, and the loop below indexes both strings up
    // to the prefix's length.
    if (candidate.size() < prefix.size())
        return false;
    // Folds the letters A to Z and nothing else; an accented letter has to be typed in the same
    // case as in the name.
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(candidate[i]) != lower(prefix[i]))
            return false;
    return true;
}

// Trace masks by trace kind 1..4.
constexpr unsigned kTraceMask[] = {0, 7, 4, 1, 2};

}  // namespace

// ---------------------------------------------------------------- words

void TConsole::takeWord(wxString& word) {
    // Cuts the first word off commandLine. "SET VALUE Gold 5" gives "SET" and leaves "VALUE Gold
    // 5". The rest is trimmed because the next call looks for the first space again, and a space
    // at position 0 would give it an empty word. On an empty line the word comes out empty, which
    // the keyword tables answer with -1.
    const size_t space = commandLine.find(L' ');
    if (space == wxString::npos) {
        word = commandLine;
        commandLine.clear();
        return;
    }
    word = commandLine.substr(0, space);
    commandLine = commandLine.substr(space);
    commandLine.Trim();
}

// Returns a reference, so the parser writes straight into the member. Index 0 and 1 pick the first
// two names, and any other index the third.
wxString& TConsole::nameSlot(int index) { return index == 0 ? objectName1 : index == 1 ? objectName2 : objectName3; }

// Reads one name into the slot; a name with spaces has to stand in double quotes. With nothing
// left on the line the slot keeps the empty string ParseCommand gave it, and the actions see that
// as a missing name.
void TConsole::ParseObjectName(int index) {
    if (commandLine.empty())
        return;
    wxString& slot = nameSlot(index);
    if (commandLine[0] != L'"') {
        takeWord(slot);
        return;
    }
    const wxString rest = commandLine.substr(1);
    // Only a quote followed by a space closes the name, so a quote inside a word stays part of it.
    // From "Big Door" TRUE, with the name in quotes, rest has its closing quote at 8: the slot
    // receives the 8 characters before it, and the line goes on with TRUE once the space is
    // trimmed.
    const size_t close = rest.find(L"\" ");
    if (close != wxString::npos) {
        slot = rest.substr(0, close);
        commandLine = rest.substr(close + 1);
        commandLine.Trim();
    } else if (!rest.empty() && rest.back() == L'"') {
        // The closing quote is the last character of the line, so there is no space after it to
        // search for.
        slot = rest.substr(0, rest.size() - 1);
        commandLine.clear();
    } else {
        // The quote is not closed yet, as while the name is still being typed. All the rest counts
        // as the name, so nothing is left over as an extra argument.
        slot = rest;
        commandLine.clear();
    }
}

// Values are single words: quotes have no meaning here and a space ends the value.
void TConsole::ParseCommandValue() { takeWord(valueText); }

// An absent or misspelt word gives -1, while 0 means that the command reads no switch at all. Both
// lie outside the switch enumerators, so SetCondition turns either down.
void TConsole::ParseTrueFalseValue() {
    wxString word;
    takeWord(word);
    switchValue = word.CmpNoCase(L"TRUE") == 0 ? eSwitchTrue : word.CmpNoCase(L"FALSE") == 0 ? eSwitchFalse : -1;
}

// ON and OFF have codes of their own, apart from TRUE and FALSE, so "SET CONDITION x ON" is
// refused and not taken for TRUE.
void TConsole::ParseOnOffValue() {
    wxString word;
    takeWord(word);
    switchValue = word.CmpNoCase(L"ON") == 0 ? eSwitchOn : word.CmpNoCase(L"OFF") == 0 ? eSwitchOff : -1;
}

// Accepts ALL and PICTURE as well as the two kinds that the completion list offers. The resulting
// kind is the index into kTraceMask.
void TConsole::ParseTraceValue() {
    static const TKeyword traces[] = {
        {L"ALL", eTraceAll}, {L"PICTURE", eTracePicture}, {L"ANIMATION", eTraceAnimation}, {L"ACTION", eTraceAction}};
    wxString word;
    takeWord(word);
    traceKind = keywordCode(word, traces);
}

// The second name after SCENE is optional. Left empty, it makes ChangeScene look for a suitable
// object itself.
void TConsole::ParseChangeCommandArg() {
    static const TKeyword words[] = {{L"CHARACTER", eArgCharacter}, {L"SCENE", eArgScene}};
    wxString word;
    takeWord(word);
    argumentKind = keywordCode(word, words);
    if (argumentKind == eArgCharacter) {
        ParseObjectName(0);
    } else if (argumentKind == eArgScene) {
        ParseObjectName(0);
        ParseObjectName(1);
    }
}

// The operands are taken from the line in the order in which they are read here, and
// FillStateStack lists its states in that same order. Change both together, or completion offers,
// say, scenes where the parser expects a character.
void TConsole::ParseSetCommandArg() {
    static const TKeyword words[] = {{L"CONDITION", eArgCondition},
                                     {L"VALUE", eArgValue},
                                     {L"CHARACTERTOOBJECT", eArgCharacterToObject},
                                     {L"CHARACTERTOSCENE", eArgCharacterToScene},
                                     {L"OUTFIT", eArgOutfit},
                                     {L"CHARACTERTOSCENEOBJECT", eArgCharacterToSceneObject},
                                     {L"TRACE", eArgTrace},
                                     {L"CONSOLEALPHA", eArgConsoleAlpha},
                                     {L"CONSOLEFONT", eArgConsoleFont},
                                     {L"CONSOLEBGCOLOR", eArgConsoleBgColor},
                                     {L"CONSOLEBGALPHA", eArgConsoleBgAlpha},
                                     {L"CONSOLECOMMANDBGCOLOR", eArgConsoleCommandBgColor},
                                     {L"CONSOLECOMMANDBGALPHA", eArgConsoleCommandBgAlpha},
                                     {L"CONSOLETEXTWRAP", eArgConsoleTextWrap}};
    wxString word;
    takeWord(word);
    argumentKind = keywordCode(word, words);
    switch (argumentKind) {
    case eArgCondition:
        ParseObjectName(0);
        ParseTrueFalseValue();
        break;
    case eArgValue:
        ParseObjectName(0);
        ParseCommandValue();
        break;
    case eArgCharacterToObject:
    case eArgCharacterToScene:
    case eArgOutfit:
        ParseObjectName(0);
        ParseObjectName(1);
        break;
    case eArgCharacterToSceneObject:
        ParseObjectName(0);
        ParseObjectName(1);
        ParseObjectName(2);
        break;
    case eArgTrace:
        ParseTraceValue();
        ParseOnOffValue();
        break;
    // The one console setting that is a switch: it fills switchValue, while its neighbours fill
    // valueText. SetConsoleSetting reads them accordingly.
    case eArgConsoleTextWrap: ParseOnOffValue(); break;
    case eArgConsoleAlpha:
    case eArgConsoleFont:
    case eArgConsoleBgColor:
    case eArgConsoleBgAlpha:
    case eArgConsoleCommandBgColor:
    case eArgConsoleCommandBgAlpha: ParseCommandValue(); break;
    default: break;
    }
}

// None of these listings takes an operand, so a further word stays on the line and ParseCommand
// marks it as an extra argument.
void TConsole::ParsePrintCommandArg() {
    static const TKeyword words[] = {{L"ANIMATIONS", eArgAnimations},
                                     {L"PRELOADEDANIMATIONS", eArgPreloadedAnimations},
                                     {L"ACTIONS", eArgActions},
                                     {L"CACHE", eArgCache},
                                     {L"LOG", eArgLog},
                                     {L"TEXTURES", eArgTextures},
                                     {L"SOUNDS", eArgSounds},
                                     {L"CONDITIONS", eArgConditions},
                                     {L"VALUES", eArgValues},
                                     {L"SCENES", eArgScenes},
                                     {L"CHARACTERS", eArgCharacters}};
    wxString word;
    takeWord(word);
    argumentKind = keywordCode(word, words);
}

// The animation forms need two names, first the owner and then the animation. The two views take
// ON or OFF, which ShowOverlayView evaluates.
void TConsole::ParseShowCommandArg() {
    static const TKeyword words[] = {{L"OBJECTANIMATION", eArgObjectAnimation},
                                     {L"CHARACTERANIMATION", eArgCharacterAnimation},
                                     {L"SCENE", eArgScene},
                                     {L"CHARACTER", eArgCharacter},
                                     {L"TEXTURES", eArgTextures},
                                     {L"ANIMATIONDETAILS", eArgAnimationDetails}};
    wxString word;
    takeWord(word);
    argumentKind = keywordCode(word, words);
    switch (argumentKind) {
    case eArgObjectAnimation:
    case eArgCharacterAnimation:
        ParseObjectName(0);
        ParseObjectName(1);
        break;
    case eArgScene:
    case eArgCharacter: ParseObjectName(0); break;
    case eArgTextures:
    case eArgAnimationDetails: ParseOnOffValue(); break;
    default: break;
    }
}

// Only TRACE has an operand. Its kind is read by the same method as for SET TRACE, so both
// commands know the same words.
void TConsole::ParseClearCommandArg() {
    static const TKeyword words[] = {{L"LOG", eArgLog}, {L"TRACE", eArgTrace}};
    wxString word;
    takeWord(word);
    argumentKind = keywordCode(word, words);
    if (argumentKind == eArgTrace)
        ParseTraceValue();
}

void TConsole::ParseAddCommandArg() {
    static const TKeyword words[] = {{L"ITEM", eArgItem}};
    wxString word;
    takeWord(word);
    argumentKind = keywordCode(word, words);
    if (argumentKind == eArgItem)
        ParseObjectName(0);
}

// All three keywords take one name, hence the single test for a valid keyword. For ACTION and
// ANIMATION the name may also be a number, which RemoveAction and RemoveAnimation try as an id.
void TConsole::ParseRemoveCommandArg() {
    static const TKeyword words[] = {{L"ITEM", eArgItem}, {L"ACTION", eArgAction}, {L"ANIMATION", eArgAnimation}};
    wxString word;
    takeWord(word);
    argumentKind = keywordCode(word, words);
    if (argumentKind != -1)
        ParseObjectName(0);
}

// Colours are packed with red in the lowest byte: BLUE becomes 255 * 65536 = 0xFF0000 and RED
// becomes 0x0000FF. On an unknown name colour stays untouched and the result is false, and
// SetConsoleSetting then reads the text as a hexadecimal number.
bool TConsole::StringToColor(wxString& name, unsigned& colour) {
    struct TColourName {
        const wchar_t* name;
        unsigned r, g, b;
    };
    static const TColourName colours[] = {
        {L"BLACK", 0, 0, 0},      {L"BLUE", 0, 0, 255},     {L"CYAN", 0, 255, 255},    {L"GRAY", 192, 192, 192},
        {L"GREEN", 0, 255, 0},    {L"DARKBLUE", 0, 0, 128}, {L"DARKGREEN", 0, 128, 0}, {L"DARKRED", 128, 0, 0},
        {L"PURPLE", 128, 0, 128}, {L"RED", 255, 0, 0},      {L"WHITE", 255, 255, 255}, {L"YELLOW", 255, 255, 0}};
    for (const TColourName& c : colours)
        if (name.CmpNoCase(c.name) == 0) {
            colour = c.r + 256u * c.g + 65536u * c.b;
            return true;
        }
    return false;
}

// The messages are appended to outputLines. ExecuteCommand has emptied the list before the action
// runs and wraps it afterwards, so an action needs to do neither.
void TConsole::PrintTooManyArguments() { outputLines.emplace_back(L"Too Many Arguments"); }
void TConsole::PrintInvalidCommand() { outputLines.emplace_back(L"Invalid Command"); }
void TConsole::PrintInvalidCommandArg() { outputLines.emplace_back(L"Invalid Command Argument"); }
void TConsole::PrintInvalidCommandValue() { outputLines.emplace_back(L"Invalid Command Value"); }
void TConsole::PrintObjectNotFound(const wxString& name) {
    outputLines.push_back(wxString::Format(L"Object %s Not Found", name));
}

// ---------------------------------------------------------------- line

void TConsole::ParseCommand() {
    // Every parse starts afresh: a name deleted from the line is not run.
    commandKind = argumentKind = switchValue = traceKind = 0;
    // The name slots are filled only by the commands that use them, so without this a shorter
    // command would act on the names of the line before it.
    objectName1.clear();
    objectName2.clear();
    objectName3.clear();
    valueText.clear();
    extraArguments = false;

    // Parsing eats commandLine word by word. The text is kept here and put back at the end, as it
    // is also what the user is editing and what caretPosition counts in.
    const wxString kept = commandLine;
    commandLine.Trim();
    wxString word;
    takeWord(word);
    static const TKeyword commands[] = {{L"CHANGE", eCmdChange}, {L"SET", eCmdSet},     {L"PRINT", eCmdPrint},
                                        {L"SHOW", eCmdShow},     {L"CLEAR", eCmdClear}, {L"ADD", eCmdAdd},
                                        {L"REMOVE", eCmdRemove}, {L"EXEC", eCmdExec},   {L"LOAD", eCmdLoad},
                                        {L"SAVE", eCmdSave},     {L"HELP", eCmdHelp}};
    // An unknown or empty first word gives -1, for which no argument parser runs and
    // ExecuteCommand answers with "Invalid Command".
    commandKind = keywordCode(word, commands);
    switch (commandKind) {
    case eCmdChange: ParseChangeCommandArg(); break;
    case eCmdSet: ParseSetCommandArg(); break;
    case eCmdPrint: ParsePrintCommandArg(); break;
    case eCmdShow: ParseShowCommandArg(); break;
    case eCmdClear: ParseClearCommandArg(); break;
    case eCmdAdd: ParseAddCommandArg(); break;
    case eCmdRemove: ParseRemoveCommandArg(); break;
    // These three take the whole rest of the line as it is, so a script keeps its spaces and
    // quotes. The line is cleared afterwards, or the same text would also count as extra
    // arguments.
    case eCmdExec:
    case eCmdLoad:
    case eCmdSave:
        valueText = commandLine;
        commandLine.clear();
        break;
    default: break;
    }
    // Whatever no parser has taken is too much: "PRINT LOG now" leaves "now". It is only noted
    // here, and ExecuteCommand refuses the line before anything runs.
    extraArguments = !commandLine.empty();
    commandLine = kept;
}

// Breaks the collected output to the width of the window. It runs after the command, so a font or
// wrap setting the command has just changed already applies to its own output.
void TConsole::wrapOutput() {
    if (!textWrap)
        return;
    TConsoleCanvas& c = ConsoleCanvas();
    // The font has to be selected before the split, since text widths depend on it. The call may
    // also correct consoleFontIndex when the index does not exist.
    c.SelectFont(consoleFontIndex);
    int w = 0, h = 0;
    if (g_pGameControl)
        g_pGameControl->GetWindowSize(&w, &h);
    c.SplitTexts(outputLines, w - marginX);
}

// Acts on the fields left by the last ParseCommand and does not look at the line itself, so a
// changed line has to be parsed again before this call. The old output goes first, which means
// that a command without a message leaves the output empty.
void TConsole::ExecuteCommand() {
    outputLines.clear();
    if (extraArguments) {
        PrintTooManyArguments();
        wrapOutput();
        return;
    }
    switch (commandKind) {
    case eCmdChange:
        if (argumentKind == eArgScene)
            ChangeScene();
        else if (argumentKind == eArgCharacter)
            ChangeCharacter();
        else
            PrintInvalidCommandArg();
        break;
    case eCmdSet:
        switch (argumentKind) {
        case eArgCondition: SetCondition(); break;
        case eArgValue: SetValue(); break;
        case eArgCharacterToObject: SetCharacterToObject(); break;
        case eArgCharacterToScene: SetCharacterToScene(); break;
        case eArgCharacterToSceneObject: SetCharacterToSceneObject(); break;
        case eArgOutfit: SetOutfit(); break;
        case eArgTrace: SetTrace(); break;
        default:
            // A range test over the enumerators from eArgConsoleAlpha to eArgConsoleTextWrap. They
            // have to stay together in the enum: a keyword inserted between them would end up in
            // SetConsoleSetting.
            if (argumentKind >= eArgConsoleAlpha && argumentKind <= eArgConsoleTextWrap)
                SetConsoleSetting();
            else
                PrintInvalidCommandArg();
            break;
        }
        break;
    // Each listing appends to outputLines. Where the game, the renderer or the sound manager is
    // missing, the listing is left out and the output stays empty, without an error message.
    case eCmdPrint: {
        TBrennac* g = consoleGame();
        switch (argumentKind) {
        case eArgAnimations: PrintAnimations(); break;
        case eArgPreloadedAnimations: PrintPreloadedAnimations(); break;
        case eArgActions: TGAction::PrintRunningActions(outputLines); break;
        case eArgConditions:
            if (g)
                TTCondition::PrintConditions(outputLines, *g);
            break;
        case eArgValues:
            if (g)
                TTValue::PrintValues(outputLines, *g);
            break;
        case eArgScenes:
            if (g)
                TTScene::PrintScenes(outputLines, *g);
            break;
        case eArgCharacters:
            if (g)
                TTCharacter::PrintCharacters(outputLines, *g);
            break;
        case eArgCache:
            if (graphics)
                graphics->PrintCacheContents(outputLines);
            break;
        case eArgLog: PrintLog(); break;
        case eArgTextures:
            if (graphics)
                graphics->PrintTextures(outputLines);
            break;
        case eArgSounds:
            if (GameParts() && GameParts()->GetSoundManager())
                GameParts()->GetSoundManager()->PrintSounds(outputLines);
            break;
        default: PrintInvalidCommandArg(); break;
        }
        break;
    }
    case eCmdShow:
        switch (argumentKind) {
        case eArgCharacterAnimation: ShowCharacterAnimation(); break;
        case eArgObjectAnimation: ShowObjectAnimation(); break;
        case eArgScene: ShowScene(); break;
        case eArgCharacter: ShowCharacter(); break;
        // Both keywords share one action, which tells them apart by argumentKind.
        case eArgTextures:
        case eArgAnimationDetails: ShowOverlayView(); break;
        default: PrintInvalidCommandArg(); break;
        }
        break;
    case eCmdClear:
        if (argumentKind == eArgTrace)
            ClearTrace();
        else if (argumentKind == eArgLog)
            ClearLog();
        else
            PrintInvalidCommandArg();
        break;
    case eCmdAdd:
        if (argumentKind == eArgItem)
            AddItem();
        else
            PrintInvalidCommandArg();
        break;
    case eCmdRemove:
        if (argumentKind == eArgAnimation)
            RemoveAnimation();
        else if (argumentKind == eArgAction)
            RemoveAction();
        else if (argumentKind == eArgItem)
            RemoveItem();
        else
            PrintInvalidCommandArg();
        break;
    case eCmdExec: ExecScript(); break;
    case eCmdHelp: ShowHelp(); break;
    case eCmdLoad:
    case eCmdSave: LoadOrSave(); break;
    default: PrintInvalidCommand(); break;
    }
    // Reached by every branch of the switch, error messages included, so the actions can write
    // lines of any length.
    wrapOutput();
}

// ---------------------------------------------------------------- completion

void TConsole::FillStateStack() {
    // Builds one state for each word position, with the command word at index 0; the word index
    // from GetCurrentStateInfo counts in the same way. It relies on commandKind and argumentKind,
    // so ParseCommand has to come first. "SET VALUE" gives command, argument, values, percent.
    // With an unknown command word only the first entry remains.
    stateStack.assign(1, STATE_COMMAND);
    auto push = [this](std::initializer_list<TConsoleStateEnum> states) {
        stateStack.insert(stateStack.end(), states.begin(), states.end());
    };
    switch (commandKind) {
    case eCmdChange:
        if (argumentKind == eArgScene) {
            // The objects offered for the third word depend on the scene in the second.
            // sceneArgumentSlot records that this scene is in name slot 0, where FillOptions looks
            // it up.
            push({STATE_ARGUMENT, STATE_SCENES, STATE_SCENE_OBJECTS});
            sceneArgumentSlot = 0;
        } else if (argumentKind == eArgCharacter) {
            push({STATE_ARGUMENT, STATE_CHARACTERS});
        } else {
            // The keyword is missing or not complete yet, so only its own position can be
            // completed. The same holds for the default branches below.
            push({STATE_ARGUMENT});
        }
        break;
    case eCmdSet:
        switch (argumentKind) {
        case eArgCondition: push({STATE_ARGUMENT, STATE_CONDITIONS, STATE_TRUE_FALSE}); break;
        case eArgValue: push({STATE_ARGUMENT, STATE_VALUES, STATE_PERCENT}); break;
        case eArgCharacterToObject: push({STATE_ARGUMENT, STATE_CHARACTERS, STATE_OBJECTS}); break;
        case eArgCharacterToScene: push({STATE_ARGUMENT, STATE_CHARACTERS, STATE_SCENES}); break;
        case eArgCharacterToSceneObject:
            push({STATE_ARGUMENT, STATE_CHARACTERS, STATE_SCENES, STATE_SCENE_OBJECTS});
            // Here the character takes slot 0, so the scene is found in slot 1. Other commands
            // leave the variable as it is, which does no harm because they push no
            // STATE_SCENE_OBJECTS.
            sceneArgumentSlot = 1;
            break;
        case eArgOutfit: push({STATE_ARGUMENT, STATE_CHARACTERS, STATE_OUTFITS}); break;
        case eArgTrace: push({STATE_ARGUMENT, STATE_TRACE_TARGETS, STATE_ON_OFF}); break;
        case eArgConsoleAlpha:
        case eArgConsoleBgAlpha:
        case eArgConsoleCommandBgAlpha: push({STATE_ARGUMENT, STATE_PERCENT}); break;
        // For free text FillOptions has no list, so the position exists but nothing is offered
        // there.
        case eArgConsoleFont: push({STATE_ARGUMENT, STATE_FREE_TEXT}); break;
        case eArgConsoleBgColor:
        case eArgConsoleCommandBgColor: push({STATE_ARGUMENT, STATE_COLORS}); break;
        case eArgConsoleTextWrap: push({STATE_ARGUMENT, STATE_ON_OFF}); break;
        default: push({STATE_ARGUMENT}); break;
        }
        break;
    case eCmdPrint: push({STATE_ARGUMENT}); break;
    case eCmdShow:
        switch (argumentKind) {
        case eArgCharacterAnimation: push({STATE_ARGUMENT, STATE_CHARACTERS, STATE_CHARACTER_ANIMATIONS}); break;
        case eArgObjectAnimation: push({STATE_ARGUMENT, STATE_ANIMATED_OBJECTS, STATE_OBJECT_ANIMATIONS}); break;
        case eArgScene: push({STATE_ARGUMENT, STATE_SCENES}); break;
        case eArgCharacter: push({STATE_ARGUMENT, STATE_CHARACTERS}); break;
        case eArgTextures:
        case eArgAnimationDetails: push({STATE_ARGUMENT, STATE_ON_OFF}); break;
        default: push({STATE_ARGUMENT}); break;
        }
        break;
    case eCmdClear:
        if (argumentKind == eArgTrace)
            push({STATE_CLEAR_TARGETS, STATE_TRACE_TARGETS});
        else
            push({STATE_CLEAR_TARGETS});
        break;
    case eCmdAdd: push({STATE_ARGUMENT, STATE_ITEMS}); break;
    case eCmdRemove:
        if (argumentKind == eArgItem)
            push({STATE_ARGUMENT, STATE_ITEMS});
        else if (argumentKind == eArgAction)
            push({STATE_ARGUMENT, STATE_RUNNING_ACTIONS});
        else if (argumentKind == eArgAnimation)
            push({STATE_ARGUMENT, STATE_ACTIVE_ANIMATIONS});
        else
            push({STATE_ARGUMENT});
        break;
    // FillOptions knows these two commands under STATE_ARGUMENT and offers slot names in place of
    // keywords.
    case eCmdLoad:
    case eCmdSave: push({STATE_ARGUMENT}); break;
    // EXEC and HELP add no further positions: a script cannot be completed and the help takes no
    // argument.
    default: break;
    }
}

// Sorting puts names with the same beginning next to each other, which FilterOptions needs to find
// them as one run. The caller's vector is sorted in place.
void TConsole::fillNames(std::vector<TBrnObjRef>& objects) {
    std::sort(objects.begin(), objects.end(),
              [](const TBrnObjRef& a, const TBrnObjRef& b) { return a.GetName().Cmp(b.GetName()) < 0; });
    optionList.reserve(objects.size());
    for (const TBrnObjRef& o : objects)
        optionList.push_back(consoleNameOf(o));
}

// Lists one table of the whole game; with itemsOnly set, objects that are not items are passed
// over. Without a game the list stays empty.
void TConsole::fillObjectNames(int table, bool itemsOnly) {
    TBrennac* g = consoleGame();
    if (!g)
        return;
    TBList list;
    g->GetList(table, list, false);
    // The names are sorted as copies (a game may have tens of thousands);
    // the order is the names' own: bytes compared as signed characters.
    std::vector<std::string> names;
    names.reserve(list.size());
    bool highBytes = false;
    for (TBrennacObject* o : list) {
        if (!o || (itemsOnly && !o->GetBool(TTObject::ObjectIsItem)))
            continue;
        // An object without a usable name becomes an empty string, so that no null pointer reaches
        // std::string.
        const TCharHolder& name = o->GetName();
        names.emplace_back(name.IsOk() ? name.mb_str() : "");
        // Notes whether a byte above 127 occurs in any name. Only then do signed and plain order
        // differ, and the slower comparison is needed.
        for (unsigned char c : names.back())
            highBytes = highBytes || c >= 0x80;
    }
    if (highBytes)
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            // std::string would compare the bytes as unsigned. As a signed character the byte 0xE4
            // counts as -28 and so comes before "A" with 65, whereas unsigned it would follow "z".
            // If one name is the beginning of the other, the shorter comes first.
            const size_t n = std::min(a.size(), b.size());
            for (size_t i = 0; i < n; ++i)
                if (a[i] != b[i])
                    return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
            return a.size() < b.size();
        });
    else
        std::sort(names.begin(), names.end());  // without bytes above 127 both orders agree
    optionList.reserve(names.size());
    for (const std::string& name : names)
        optionList.emplace_back(name.data(), name.size());
}

// Rebuilds the list for one state and sets selection and first row back to the top, since old
// positions mean nothing in a new list. The lists that depend on an earlier word use the name
// slots, so ParseCommand must have run on the current line. All entries are visible at first, and
// FilterOptions then narrows them.
void TConsole::FillOptions(TConsoleStateEnum state) {
    optionList.clear();
    selectedRow = 0;
    firstVisibleOption = 0;
    std::vector<TBrnObjRef> objects;
    // Collects the objects linked in one field and skips null entries. It adds to what is there,
    // so several fields or owners can be gathered before fillNames sorts them.
    auto linked = [&objects](const TBrnObjRef& owner, int field) {
        TBList list;
        owner.GetLinks(field, eOrderStored, list);
        for (TBrennacObject* o : list)
            if (o)
                objects.emplace_back(o);
    };
    switch (state) {
    case STATE_COMMAND:
        // While a texture or animation view is on, SHOW is the only command offered; with it the
        // view can be changed or switched off again.
        if (overlayView != eViewOutput)
            optionList.emplace_back(L"SHOW");
        else
            for (const wchar_t* w : kCommandWords)
                optionList.emplace_back(w);
        break;
    case STATE_ARGUMENT:
        switch (commandKind) {
        case eCmdChange: addAll(optionList, {L"CHARACTER", L"SCENE"}); break;
        case eCmdSet:
            addAll(optionList,
                   {L"CHARACTERTOOBJECT", L"CHARACTERTOSCENE", L"CHARACTERTOSCENEOBJECT", L"CONDITION", L"CONSOLEALPHA",
                    L"CONSOLEBGCOLOR", L"CONSOLEBGALPHA", L"CONSOLECOMMANDBGCOLOR", L"CONSOLECOMMANDBGALPHA",
                    L"CONSOLEFONT", L"CONSOLETEXTWRAP", L"OUTFIT", L"TRACE", L"VALUE"});
            break;
        case eCmdPrint:
            addAll(optionList, {L"ANIMATIONS", L"ACTIONS", L"CACHE", L"CHARACTERS", L"CONDITIONS", L"LOG",
                                L"PRELOADEDANIMATIONS", L"SCENES", L"SOUNDS", L"TEXTURES", L"VALUES"});
            break;
        case eCmdShow:
            optionList.emplace_back(L"ANIMATIONDETAILS");
            // The middle entries are left out in the inspection views, where just the two view
            // switches are offered. Adding them in this place keeps the list in alphabetical
            // order.
            if (overlayView == eViewOutput)
                addAll(optionList, {L"CHARACTER", L"CHARACTERANIMATION", L"OBJECTANIMATION", L"SCENE"});
            optionList.emplace_back(L"TEXTURES");
            break;
        case eCmdClear: addAll(optionList, {L"LOG", L"TRACE"}); break;
        case eCmdAdd: optionList.emplace_back(L"ITEM"); break;
        case eCmdRemove: addAll(optionList, {L"ACTION", L"ANIMATION", L"ITEM"}); break;
        case eCmdLoad:
        case eCmdSave:
            // Makes 18 names, B00 to B08 and then S00 to S08. The letter and two digits are the
            // three characters LoadOrSave expects; it also takes slots above 08, which have to be
            // typed.
            for (const wchar_t* kind : {L"B", L"S"})
                for (int i = 0; i <= 8; ++i)
                    optionList.push_back(wxString::Format(L"%s%02d", wxString(kind), i));
            break;
        default: break;
        }
        break;
    case STATE_YES_NO: addAll(optionList, {L"NO", L"YES"}); break;
    case STATE_TRUE_FALSE: addAll(optionList, {L"FALSE", L"TRUE"}); break;
    case STATE_ON_OFF: addAll(optionList, {L"OFF", L"ON"}); break;
    case STATE_CHARACTERS: fillObjectNames(eCharacters, false); break;
    case STATE_SCENES: fillObjectNames(eScenes, false); break;
    case STATE_OBJECTS: fillObjectNames(eObjects, false); break;
    case STATE_CONDITIONS: fillObjectNames(eConditions, false); break;
    case STATE_VALUES: fillObjectNames(eValues, false); break;
    case STATE_ANIMATIONS: fillObjectNames(eAnimations, false); break;
    case STATE_ACTIONS: fillObjectNames(eActions, false); break;
    case STATE_ITEMS: fillObjectNames(eObjects, true); break;
    case STATE_SCENE_OBJECTS:
    case STATE_ANIMATED_OBJECTS: {
        TBrnObjRef scene;
        // For CHANGE SCENE and SET CHARACTERTOSCENEOBJECT the objects come from the scene named on
        // the line, which need not be the running one. Animated objects are always sought in the
        // running scene, as ShowObjectAnimation does.
        if (state == STATE_SCENE_OBJECTS && sceneArgumentSlot >= 0 && sceneArgumentSlot <= 2)
            consoleLookUp(nameSlot(sceneArgumentSlot), eScenes, scene);
        else
            scene = runningSceneObject();
        // No scene is running, or the name on the line is not a scene. The list stays empty and
        // the count at the end becomes 0.
        if (scene.IsEmpty())
            break;
        TBList list;
        scene.GetLinks(TTScene::SceneObjects, eOrderStored, list);
        for (TBrennacObject* o : list) {
            if (!o)
                continue;
            // An object without animations would be a dead end for SHOW OBJECTANIMATION, so it is
            // not offered.
            if (state == STATE_ANIMATED_OBJECTS) {
                TBList animations;
                TBrnObjRef(o).GetLinks(TTObject::ObjectAnimations, eOrderStored, animations);
                if (animations.empty())
                    continue;
            }
            objects.emplace_back(o);
        }
        fillNames(objects);
        break;
    }
    case STATE_CHARACTER_ANIMATIONS: {
        TBrnObjRef character;
        // Gathers four animation lists from each outfit of the character named in the second word,
        // not only from the outfit being worn. Nothing removes repeats: an animation linked in two
        // lists appears twice.
        if (consoleLookUp(objectName1, eCharacters, character)) {
            TBList outfits;
            character.GetLinks(TTCharacter::CharacterOutfits, eOrderStored, outfits);
            for (TBrennacObject* outfit : outfits)
                for (int field : {TTOutfit::OutfitRandomAnimations, TTOutfit::OutfitStandingAnimations,
                                  TTOutfit::OutfitTalkAnimations, TTOutfit::OutfitWalkAnimations})
                    linked(TBrnObjRef(outfit), field);
        }
        fillNames(objects);
        break;
    }
    case STATE_OBJECT_ANIMATIONS: {
        // The object is sought by name in the running scene, where the list for the word before it
        // came from as well.
        const TBrnObjRef object = sceneObjectNamed(runningSceneObject(), objectName1);
        if (!object.IsEmpty())
            linked(object, TTObject::ObjectAnimations);
        fillNames(objects);
        break;
    }
    case STATE_OUTFITS: {
        TBrnObjRef character;
        if (consoleLookUp(objectName1, eCharacters, character))
            linked(character, TTCharacter::CharacterOutfits);
        fillNames(objects);
        break;
    }
    // Both lists hold what is running at this moment, so they change from one call to the next.
    case STATE_RUNNING_ACTIONS:
    case STATE_ACTIVE_ANIMATIONS: {
        TBList list;
        if (state == STATE_RUNNING_ACTIONS)
            TGAction::GetActions(list);
        else
            TGAnimation::GetAnimations(list);
        for (TBrennacObject* o : list)
            if (o)
                objects.emplace_back(o);
        fillNames(objects);
        break;
    }
    case STATE_TRACE_TARGETS: addAll(optionList, {L"ACTION", L"ANIMATION"}); break;
    case STATE_CLEAR_TARGETS: addAll(optionList, {L"LOG", L"TRACE"}); break;
    case STATE_PERCENT: addAll(optionList, {L"0", L"20", L"40", L"60", L"80", L"100"}); break;
    case STATE_COLORS:
        addAll(optionList, {L"BLACK", L"BLUE", L"CYAN", L"GRAY", L"GREEN", L"DARKBLUE", L"DARKGREEN", L"DARKRED",
                            L"PURPLE", L"RED", L"WHITE", L"YELLOW"});
        break;
    default: break;
    }
    // Common end of all branches, including those that found nothing, so the count matches the
    // list before any filtering.
    visibleOptionCount = optionList.size();
}

// Does not remove entries but marks a window on optionList by its first row and its length, so the
// next prefix can be applied to the same full list. With the command words and the prefix "S" the
// window starts at 7 and has 3 rows. If nothing matches, the length stays 0.
void TConsole::FilterOptions(const wxString& prefix) {
    visibleOptionCount = 0;
    firstVisibleOption = 0;
    if (prefix.empty()) {
        visibleOptionCount = optionList.size();
        return;
    }
    size_t i = 0;
    // Finds the first match, and the second loop ends at the first entry that fails. A match
    // further down is not reached, so the lists have to keep entries with a common beginning
    // together.
    while (i < optionList.size() && !optionStartsWith(optionList[i], prefix))
        ++i;
    if (i < optionList.size()) {
        firstVisibleOption = i;
        size_t j = i;
        while (j < optionList.size() && optionStartsWith(optionList[j], prefix))
            ++j;
        visibleOptionCount = j - i;
    }
    selectedRow = 0;
    // The word is already complete, so there is nothing left to offer: "ITEM" after ADD hides its
    // only match. "CHARACTER" after SHOW still has two matches, itself and CHARACTERANIMATION, and
    // the list stays.
    if (visibleOptionCount == 1 && optionList[firstVisibleOption].CmpNoCase(prefix) == 0)
        visibleOptionCount = 0;
}

// Finds the word the caret is in by walking from the start of the line to the caret, then reads
// that word to its end, beyond the caret. In "SET CONDITION" with the caret at 7 the result is
// index 1, start 4, end 13 and the word "CONDITION". At caret 4 no letter of the second word has
// been passed yet, so inWord is false and the word is empty.
void TConsole::GetCurrentStateInfo(int& wordIndex, int& wordStart, int& wordEnd, wxString& word, bool& inWord) {
    const int length = static_cast<int>(commandLine.size());
    // Keeps the caret within the line, so the indexing in the loop cannot run past its end.
    const int caret = std::min(std::max(caretPosition, 0), length);
    wordIndex = 0;
    wordStart = 0;
    wordEnd = length;
    word.clear();
    inWord = false;
    bool quoted = false;
    int textStart = 0;
    for (int i = 0; i < caret; ++i) {
        const wchar_t ch = commandLine[static_cast<size_t>(i)];
        if (!inWord) {
            // A word at the very start of the line begins there, leading
            // spaces and all.
            if (ch == L' ' && i != 0)
                continue;
            // The word starts at the quote, but its text one character later: wordStart covers the
            // quote as part of what stands on the line, while the reported word is without it and
            // can be compared with the options.
            inWord = true;
            wordStart = i;
            quoted = ch == L'"';
            textStart = quoted ? i + 1 : i;
        } else if (!quoted) {
            if (ch == L' ') {
                // The index rises when a word ends, not when the next begins, so a caret behind
                // the space already belongs to the next position. Further spaces are skipped above
                // without counting.
                inWord = false;
                ++wordIndex;
                wordStart = i + 1;
            }
        } else if (ch == L'"' && i < caret - 1 && i + 1 < length && commandLine[static_cast<size_t>(i + 1)] == L' ') {
            // As in ParseObjectName, a quote closes the name only with a space after it. Both must
            // lie before the caret; until then the caret still belongs to the quoted word. The
            // next word starts two characters on, behind quote and space.
            inWord = false;
            ++wordIndex;
            wordStart = i + 2;
            ++i;  // the space after the closing quote
        }
    }
    if (!inWord)
        return;
    if (!quoted) {
        const size_t space = commandLine.find(L' ', static_cast<size_t>(caret));
        if (space == wxString::npos) {
            word = commandLine.substr(static_cast<size_t>(textStart));
            wordEnd = length;
        } else {
            word = commandLine.substr(static_cast<size_t>(textStart), space - static_cast<size_t>(textStart));
            // The end includes the space after the word, so the range from wordStart to wordEnd
            // covers the word with its separator.
            wordEnd = static_cast<int>(space) + 1;
        }
    } else {
        const size_t quote = commandLine.find(L'"', static_cast<size_t>(std::max(caret, textStart)));
        if (quote == wxString::npos) {
            word = commandLine.substr(static_cast<size_t>(textStart));
            wordEnd = length;
        } else {
            word = commandLine.substr(static_cast<size_t>(textStart), quote - static_cast<size_t>(textStart));
            // Counts the closing quote and the space behind it. In CHANGE SCENE "Big Hall" Door
            // with the caret at 20, the quote is found at 22: the word is Big Hall and its end is
            // 24, where Door begins.
            wordEnd = static_cast<int>(quote) + 2;
        }
    }
    // When the closing quote is the last character, adding 2 points one past the end of the line.
    wordEnd = std::min(wordEnd, length);
}

// ---------------------------------------------------------------- actions

void TConsole::ChangeCharacter() {
    // The message functions return nothing, so "return Print..." in this and the following actions
    // writes the message and leaves before anything in the game has changed.
    TBrnObjRef character;
    if (!consoleLookUp(objectName1, eCharacters, character))
        return PrintObjectNotFound(objectName1);
    g_pGameControl->ChangeCharacter(character, false, TBrnObjRef());
    outputLines.emplace_back(L"Current Character Changed");
}

void TConsole::ChangeScene() {
    TBrnObjRef scene;
    if (!consoleLookUp(objectName1, eScenes, scene))
        return PrintObjectNotFound(objectName1);
    TBrnObjRef target;
    // Scenes are entered at an object. If none is named, the first one with both coordinates above
    // zero is taken, so an object at (0, 0), which has no real place, does not become the
    // entrance.
    if (objectName2.empty()) {
        TBList objects;
        scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
        for (TBrennacObject* o : objects) {
            const wxPoint p = TBrnObjRef(o).GetPoint(TTObject::ObjectPosition);
            if (o && p.x > 0 && p.y > 0) {
                target = TBrnObjRef(o);
                break;
            }
        }
    } else {
        target = sceneObjectNamed(scene, objectName2);
    }
    if (!target.IsEmpty()) {
        // Nothing is printed on success; the output stays empty.
        g_pGameControl->GetSceneControl().ChangeScene(TBrnObjRef(), target, false, -1);
        return;
    }
    // An empty target has two causes, and the user learns which: the scene offers no usable
    // object, or the named object is not in it.
    if (objectName2.empty())
        outputLines.push_back(wxString::Format(L"The Scene %s Has No Objects", objectName1));
    else
        PrintObjectNotFound(objectName2);
}

void TConsole::SetCondition() {
    // The switch is tested before the name is looked up, so a missing TRUE or FALSE is reported
    // even if the condition does not exist either.
    if (switchValue != eSwitchTrue && switchValue != eSwitchFalse)
        return PrintInvalidCommandArg();
    TBrnObjRef condition;
    if (!consoleLookUp(objectName1, eConditions, condition))
        return PrintObjectNotFound(objectName1);
    const bool changed = TTCondition(condition).SetTo(switchValue == eSwitchTrue);
    outputLines.emplace_back(changed ? L"Condition Changed" : L"Condition Not Changed");
}

void TConsole::SetValue() {
    // ToLong reads into a long, which is wider than int on some platforms; the test against the
    // int range keeps the later cast exact.
    long number = 0;
    // A number beyond 32 bits would be stored cut: it is refused instead.
    if (!valueText.ToLong(&number, 10) || number < INT_MIN || number > INT_MAX)
        return PrintInvalidCommandValue();
    TBrnObjRef value;
    if (!consoleLookUp(objectName1, eValues, value))
        return PrintObjectNotFound(objectName1);
    // Setting the number it already has leaves before SetValue, so no change is sent for it.
    if (value.GetInt(TTValue::ValueInt) == number) {
        outputLines.emplace_back(L"Value Not Changed");
        return;
    }
    value.SetValue(TTValue::ValueInt, static_cast<int>(number), eSendChanged);
    outputLines.emplace_back(L"Value Changed");
}

void TConsole::SetCharacterToObject() {
    TBrnObjRef character;
    consoleLookUp(objectName1, eCharacters, character);
    // The running scene is searched first, so among objects of the same name the one in view is
    // preferred. Only if it has none does the search go through the objects of the whole game.
    TBrnObjRef object = sceneObjectNamed(runningSceneObject(), objectName2);
    if (object.IsEmpty())
        consoleLookUp(objectName2, eObjects, object);
    // Both names are looked up before either is reported, and a missing character is named first.
    if (character.IsEmpty())
        return PrintObjectNotFound(objectName1);
    if (object.IsEmpty())
        return PrintObjectNotFound(objectName2);
    placeCharacterAtObject(character, object, -1);
    outputLines.emplace_back(L"Character Set To Object");
}

void TConsole::SetCharacterToScene() {
    TBrnObjRef character, scene;
    consoleLookUp(objectName1, eCharacters, character);
    consoleLookUp(objectName2, eScenes, scene);
    if (character.IsEmpty())
        return PrintObjectNotFound(objectName1);
    if (scene.IsEmpty())
        return PrintObjectNotFound(objectName2);
    // A menu scene is refused before its objects are looked at: a character cannot be put there.
    if (scene.GetBool(TTScene::SceneIsMenu)) {
        outputLines.emplace_back(L"Scene Is Not A Playable Scene");
        return;
    }
    TBList objects;
    scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
    if (objects.empty()) {
        outputLines.emplace_back(L"Scene Has No Objects");
        return;
    }
    // The scene's first stored object serves as the place. If it has no position,
    // placeCharacterAtObject decides about the point.
    const TBrnObjRef first(objects.front());
    if (first.IsEmpty())
        return PrintObjectNotFound(L"\"Scene Object\"");
    placeCharacterAtObject(character, first, -1);
    outputLines.emplace_back(L"Character Set To Object");
}

void TConsole::SetCharacterToSceneObject() {
    TBrnObjRef character, scene;
    if (!consoleLookUp(objectName1, eCharacters, character))
        return PrintObjectNotFound(objectName1);
    if (!consoleLookUp(objectName2, eScenes, scene))
        return PrintObjectNotFound(objectName2);
    // Searches only the scene named on the line, unlike SetCharacterToObject, which begins with
    // the running one. This makes it the way to reach one of several objects with the same name.
    const TBrnObjRef object = sceneObjectNamed(scene, objectName3);
    if (object.IsEmpty())
        return PrintObjectNotFound(objectName3);
    placeCharacterAtObject(character, object, -1);
    outputLines.emplace_back(L"Character Set To Object");
}

void TConsole::SetOutfit() {
    TBrnObjRef character, outfit;
    if (!consoleLookUp(objectName1, eCharacters, character))
        return PrintObjectNotFound(objectName1);
    if (!consoleLookUp(objectName2, eOutfits, outfit))
        return PrintObjectNotFound(objectName2);
    // The name is looked up among the outfits of all characters, so it may belong to someone else.
    // The link is set only if the outfit's parent is this character.
    if (outfit.GetParent() == character) {
        character.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
        outputLines.emplace_back(L"Outfit Changed");
    } else {
        outputLines.emplace_back(L"Outfit Does Not Belong To Character");
    }
}

void TConsole::SetTrace() {
    // Switching on adds the bits of one kind and leaves the others: ACTION is kind 4, whose mask
    // is 2. OFF goes to ClearTrace, so it does the same as CLEAR TRACE with that kind.
    if (switchValue == eSwitchOn) {
        if (traceKind >= eTraceAll && traceKind <= eTraceAction) {
            g_traceFlags |= kTraceMask[traceKind];
            outputLines.emplace_back(L"Trace Added");
        } else {
            PrintInvalidCommandArg();
        }
    } else if (switchValue == eSwitchOff) {
        ClearTrace();
    } else {
        PrintInvalidCommandArg();
    }
}

void TConsole::ClearTrace() {
    // The bounds also protect kTraceMask from an index outside it, as an unknown kind is -1.
    if (traceKind < eTraceAll || traceKind > eTraceAction)
        return PrintInvalidCommandArg();
    // ALL clears the whole word, while a single kind takes out just its own bit: with 3 set,
    // clearing ANIMATION (mask 1) leaves 2.
    if (traceKind == eTraceAll)
        g_traceFlags = 0;
    else
        g_traceFlags &= ~kTraceMask[traceKind];
    outputLines.emplace_back(L"Trace Cleared");
}

void TConsole::SetConsoleSetting() {
    long number = 0;
    // The number is captured by reference, so after a successful test the cases below find it in
    // number. An empty or non-numeric value fails and leaves the setting as it was.
    auto integerIn = [&](long low, long high) {
        return valueText.ToLong(&number, 10) && number >= low && number <= high;
    };
    auto colour = [&](unsigned& target) {
        unsigned named = 0;
        if (StringToColor(valueText, named)) {
            target = named;
            return;
        }
        valueText.ToLong(&number, 16);
        // Typed colours are written red first and stored red lowest, as in StringToColor, so the
        // outer bytes change places: FF8000 becomes 0x0080FF.
        const unsigned long v = static_cast<unsigned long>(number);
        target = static_cast<unsigned>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
    };
    switch (argumentKind) {
    case eArgConsoleAlpha:
        // The lower limit of 10, which becomes 0.1, keeps the console from being made fully
        // invisible by its own command. The two background alphas may go down to 0.
        if (!integerIn(10, 100))
            return PrintInvalidCommandValue();
        consoleAlpha = static_cast<float>(number) / 100.0f;
        break;
    case eArgConsoleFont:
        // The user counts fonts from 1 and the index from 0, hence the minus one below. With no
        // fonts the range 1 to 0 is empty and every number is refused.
        if (!integerIn(1, ConsoleCanvas().FontCount()))
            return PrintInvalidCommandValue();
        consoleFontIndex = static_cast<int32_t>(number - 1);
        SetMaxOptionsVisible();
        break;
    case eArgConsoleBgColor: colour(backgroundColour); break;
    case eArgConsoleCommandBgColor: colour(commandBackgroundColour); break;
    case eArgConsoleBgAlpha:
        if (!integerIn(0, 100))
            return PrintInvalidCommandValue();
        backgroundAlpha = static_cast<float>(number) / 100.0f;
        break;
    case eArgConsoleCommandBgAlpha:
        if (!integerIn(0, 100))
            return PrintInvalidCommandValue();
        commandBackgroundAlpha = static_cast<float>(number) / 100.0f;
        break;
    case eArgConsoleTextWrap:
        // Reads the switch and not the value text; any other word leaves the wrapping as it was.
        if (switchValue == eSwitchOn)
            textWrap = true;
        else if (switchValue == eSwitchOff)
            textWrap = false;
        else
            PrintInvalidCommandArg();
        break;
    default: break;
    }
}

void TConsole::ShowOverlayView() {
    // Only the view is chosen here. OFF returns to the output for either keyword, so "SHOW
    // TEXTURES OFF" ends the animation view too.
    if (switchValue == eSwitchOn)
        overlayView = argumentKind == eArgTextures ? eViewTexture : eViewAnimation;
    else if (switchValue == eSwitchOff)
        overlayView = eViewOutput;
    else
        PrintInvalidCommandValue();
}

void TConsole::ShowScene() {
    TBrnObjRef scene;
    if (!consoleLookUp(objectName1, eScenes, scene))
        return PrintObjectNotFound(objectName1);
    g_pGameControl->GetSceneControl().ShowScene(scene, false, false);
}

void TConsole::ShowCharacter() {
    TBrnObjRef character;
    if (!consoleLookUp(objectName1, eCharacters, character))
        return PrintObjectNotFound(objectName1);
    // The scene is read from the running character's own object, so it is the one the character is
    // in now.
    TRuntimeCharacter* runtime = g_pGameControl->GetCharacterPointer(character);
    const TBrnObjRef scene = runtime ? runtime->object.GetLink(TTCharacter::CharacterScene) : TBrnObjRef();
    g_pGameControl->GetSceneControl().ShowScene(scene, false, false);
}

void TConsole::ShowObjectAnimation() {
    // One call resolves object and animation together within the running scene, so a miss is
    // reported under the animation's name.
    const TBrnObjRef animation = TGAnimation::GetObjectAnimationByName(runningSceneObject(), objectName1, objectName2);
    if (animation.IsEmpty())
        return PrintObjectNotFound(objectName2);
    TGAction::ShowAnimation(animation, false);
}

void TConsole::ShowCharacterAnimation() {
    TBrnObjRef character;
    if (!consoleLookUp(objectName1, eCharacters, character))
        return PrintObjectNotFound(objectName1);
    // The character is already known to exist here, so a miss concerns the animation alone.
    const TBrnObjRef animation = TGAnimation::GetCharacterAnimationByName(character, objectName2);
    if (animation.IsEmpty())
        return PrintObjectNotFound(objectName2);
    TGAction::ShowAnimation(animation, false);
}

namespace {
// Items share the object table with all other objects. An object of the same name that is no item
// is passed over, so ADD ITEM cannot hand out a piece of scenery. The name has to match exactly,
// case included.
TBrnObjRef itemNamed(const wxString& name) {
    TBrennac* g = consoleGame();
    if (!g)
        return TBrnObjRef();
    TBList objects;
    g->GetList(eObjects, objects, false);
    const std::string wanted = name.mb_str();
    for (TBrennacObject* o : objects)
        if (o && o->GetBool(TTObject::ObjectIsItem) && wanted == o->GetName().mb_str())
            return TBrnObjRef(o);
    return TBrnObjRef();
}
// The character being played, or an empty handle when there is none. ADD ITEM and REMOVE ITEM act
// on this character, as their command line names no other.
TBrnObjRef controlledCharacter() {
    TRuntimeCharacter* c = GameParts() ? GameParts()->GetCurrentCharacter() : nullptr;
    return c ? c->object : TBrnObjRef();
}
}  // namespace

void TConsole::AddItem() {
    const TBrnObjRef item = itemNamed(objectName1);
    if (item.IsEmpty())
        return PrintObjectNotFound(objectName1);
    // The result tells whether the inventory changed; false is reported as the item being there
    // already.
    const bool added = TTCharacter(controlledCharacter()).AddItem(item, true);
    outputLines.emplace_back(added ? L"Item Added" : L"Item Already Exists");
}

void TConsole::RemoveItem() {
    const TBrnObjRef item = itemNamed(objectName1);
    if (item.IsEmpty())
        return PrintObjectNotFound(objectName1);
    const bool removed = TTCharacter(controlledCharacter()).RemoveItem(item);
    outputLines.emplace_back(removed ? L"Item Removed" : L"Item Does Not Exist");
}

void TConsole::RemoveAction() {
    // The name goes before the id: an action called "12" is chosen ahead of the action with id 12.
    // The number is checked against the int range first, since a cut number could hit another
    // action's id.
    TBrnObjRef action = TGAction::GetActionByName(objectName1);
    long number = 0;
    if (action.IsEmpty() && objectName1.ToLong(&number, 10) && number >= INT_MIN && number <= INT_MAX)
        action = TGAction::GetActionById(static_cast<int>(number));
    if (action.IsEmpty())
        return PrintObjectNotFound(objectName1);
    // The handle found is the running action itself.
    TGAction::DeleteRunningAction(action, false);
    outputLines.emplace_back(L"Action Removed");
}

void TConsole::RemoveAnimation() {
    // Name first and id second, as in RemoveAction.
    TBrnObjRef found = TGAnimation::GetAnimationByName(objectName1);
    long number = 0;
    if (found.IsEmpty() && objectName1.ToLong(&number, 10) && number >= INT_MIN && number <= INT_MAX)
        found = TGAnimation::GetAnimationById(static_cast<int>(number));
    if (found.IsEmpty())
        return PrintObjectNotFound(objectName1);
    // The object found by name need not have an animation running for it. Then there is nothing to
    // stop, and the output is one blank line.
    TGAnimation* running = TGAnimation::GetAnimationByObject(found);
    if (!running) {
        outputLines.emplace_back();
        return;
    }
    // Both calls below want the data object and not the running animation, so it is fetched while
    // running is still there. A preloaded animation is unloaded, any other is hidden, and the
    // message tells which was done.
    const TBrnObjRef data = running->GetDataObject();
    if (running->IsPreloaded()) {
        TGAnimation::UnloadAnimation(data);
        outputLines.emplace_back(L"Animation Unloaded");
    } else {
        TGAnimation::HideAnimation(data);
        outputLines.emplace_back(L"Animation Stopped");
    }
}

// The second argument of the listing call chooses between running animations here and preloaded
// ones in the next method. The size line takes no such choice, so both listings close with the
// same kind of total.
void TConsole::PrintAnimations() {
    TGAnimation::PrintRunningAnimations(outputLines, false);
    outputLines.emplace_back();
    outputLines.push_back(GetTotalAnimationsSize());
}

void TConsole::PrintPreloadedAnimations() {
    TGAnimation::PrintRunningAnimations(outputLines, true);
    outputLines.emplace_back();
    outputLines.push_back(GetTotalAnimationsSize());
}

void TConsole::PrintLog() {
    const wxString path = brnLogFilePath();
    wxTextFile file;
    if (path.empty() || !file.Open(path)) {
        outputLines.emplace_back(L"Failed To Open Log");
        return;
    }
    outputLines.emplace_back(L"Log Output:");
    // Wrapping a whole long log freezes the game: only its end is shown.
    const size_t count = static_cast<size_t>(std::max(file.GetLineCount(), 0));
    size_t first = 0;
    // For 12500 lines first becomes 2500: the note names 2500 lines, and the lines from 2500 to
    // 12499 follow. At exactly 10000 lines nothing is left out.
    if (count > kMaxLogLines) {
        first = count - kMaxLogLines;
        outputLines.push_back(wxString::Format(L"(%d Earlier Lines Left Out)", static_cast<int>(first)));
    }
    for (size_t i = first; i < count; ++i)
        outputLines.push_back(file.GetLine(static_cast<int>(i)));
    outputLines.emplace_back();
    file.Close();
    outputLines.emplace_back(L"End Of Log");
}

void TConsole::ClearLog() {
    // Through the logger: its own stream is emptied and rewound, so the next
    // line starts the file instead of landing behind a run of NUL bytes.
    outputLines.emplace_back(brnLogTruncate() ? L"Log Cleared" : L"Failed To Clear Log");
}

void TConsole::ExecScript() {
    if (!L) {
        outputLines.emplace_back(L"Script Execution Failed:");
        return;
    }
    // The script may leave any number of results and an error leaves its message. The height is
    // remembered so that both paths can restore the stack at the end; otherwise it would grow with
    // each EXEC.
    const int top = lua_gettop(L);
    const std::string chunk = valueText.mb_str();
    // Loading only compiles the text. A syntax error therefore shows up before anything has run,
    // and the call is skipped; in both failures the error object is on top of the stack.
    int status = luaL_loadstring(L, chunk.c_str());
    if (status == LUA_OK)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status == LUA_OK) {
        outputLines.emplace_back(L"Success Executing Script");
    } else {
        wxString message;
        // lua_tostring gives null if the error object is neither a string nor a number, for
        // example after error({}). The message then names the type, here "table". The text is
        // copied into a wxString before lua_settop releases it.
        if (const char* text = lua_tostring(L, -1))
            message = wxString(text);
        else
            message = wxString::Format(L"(error object is a %s value)", wxString(luaL_typename(L, -1)));
        outputLines.push_back(L"Script Execution Failed:" + message);
    }
    // Drops the script's return values too; they are not printed.
    lua_settop(L, top);
}

void TConsole::LoadOrSave() {
    // A slot name is one letter and two digits, such as B03. Any other length ends the command
    // without a message.
    if (valueText.size() != 3 || !g_pGameControl)
        return;
    const std::string digits = valueText.Mid(1, 2).mb_str();
    int slot = 0;
    // "%d" reads decimal even with a leading zero, so "08" is 8 and not a broken octal number.
    if (std::sscanf(digits.c_str(), "%d", &slot) != 1)
        slot = 0;
    // Slots are the files 00 to 99; "-1" names none.
    if (slot < 0)
        return;
    // The letter chooses the kind of savegame, in either case. B goes by the slot number alone,
    // while loading an S slot needs a TMSavegame, which is made here and lives until LoadGame
    // returns.
    const wchar_t kind = valueText[0];
    if (commandKind == eCmdLoad && (kind == L'B' || kind == L'b')) {
        g_pGameControl->LoadGame(slot);
    } else if (commandKind == eCmdLoad && (kind == L'S' || kind == L's')) {
        TMSavegame savegame(false, slot, 0, 0, GameParts()->GetGame());
        g_pGameControl->LoadGame(&savegame);
    } else if (commandKind == eCmdSave && (kind == L'B' || kind == L'b')) {
        g_pGameControl->SaveGame(slot);
    }
}

void TConsole::ShowHelp() {
    // The lines are added as they are; ExecuteCommand wraps them afterwards like any other output.
    for (const wchar_t* line : kHelp)
        outputLines.emplace_back(line);
}
