/*
 * Keeps one save slot and its container file together: names are built from the slot number, state
 * and snapshot are written, and caption, game file, scene and picture are read back and drawn. The
 * savegame container is registered once for the process, so openOwnFile runs before readState or a
 * snapshot load touches an entry. SaveGame writes from memory, records the authentication code
 * around the replacement of the file, then switches the slot off and on to reload it. Save path
 * and clock are static and shared by the slots; InitSaveGamePath or SetSaveGamePath has to set the
 * path before files are named, listed or written.
 */
#include "player/savegame/savegameManaged.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/membuffer.h"
#include "base/standardpaths.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "files/brennacLoad.h"
#include "files/composedfile.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/projectload.h"
#include "files/tfile.h"
#include "files/xmlWriter.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/pictureWebP.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/savegame/savegameAuth.h"
#include "store/steamSDK.h"

namespace {

const wxString& password() { return TContainerPasswords::GetSavegamePassword(); }

// The numbers of the entries "<prefix>*.*" of the save path.
bool listNumbers(const wchar_t* prefix, std::vector<int>& out) {
    out.clear();
    const std::string dir = TMSavegame::GetSaveGamePath().mb_str();
    const std::string start = wxString(prefix).mb_str();
    std::error_code ec;
    // The error_code overloads report failures instead of throwing, here and in the loop: a
    // missing folder gives false, and a walk that fails midway ends with the numbers found so far.
    if (dir.empty() || !std::filesystem::is_directory(dir, ec))
        return false;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "savegame*.*": the prefix, anything, a dot, anything.
        if (name.compare(0, start.size(), start) != 0 || name.find('.', start.size()) == std::string::npos)
            continue;
        // Only the text between the prefix and the next dot counts: savegame07.dat gives "07" and
        // so 7, while savegame7b.dat stops strtol at the b and is skipped.
        const std::string digits = name.substr(start.size(), name.find('.', start.size()) - start.size());
        if (digits.empty())
            continue;
        char* stop = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an error left from
        // earlier would reject a good number.
        errno = 0;
        const long value = std::strtol(digits.c_str(), &stop, 10);
        if (*stop != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
            continue;
        out.push_back(static_cast<int>(value));
    }
    // Directory iteration has no defined order; the ascending order callers get is made here.
    std::sort(out.begin(), out.end());
    return !out.empty();
}

TBrnObjRef currentScene() {
    // Game parts and running scene may both be missing. Callers then hold an empty reference and
    // test the font they take from it with IsEmpty.
    const TRunningScene* scene = GameParts() ? GameParts()->GetScene() : nullptr;
    return scene ? scene->GetObject() : TBrnObjRef();
}

}  // namespace

bool ReadSavegameState(const wxFileName& file, std::string& state) {
    // Cleared first, so that a failed read leaves no older state in the caller's string.
    state.clear();
    if (wxFile::IsNoRegularFile(file.GetFullPath()) || !wxFile::Exists(file.GetFullPath()))
        return false;
    TComposedFile container;
    TPkfFile entry;
    entry.SetSaveGame(true);
    TProjectContent content;
    wxFileName name = file;
    name.SetFullName(SavegameStateEntryName(0));
    if (!container.Init(file, password(), -1) || !container.Open(entry, name, 0) ||
        !brnReadProjectContent(entry, password(), content))
        return false;
    // Copied by length: zero bytes inside the entry survive, and the string stays valid after the
    // content is gone.
    state.assign(content.data.get(), content.size);
    return true;
}

// The number is not padded here, unlike in GetFileName: slot 7 has an entry starting with
// btp_savedata7.xml inside savegame07.dat.
wxString SavegameStateEntryName(int number) { return wxString::Format(L"btp_savedata%d.xml#g#-01#00000#", number); }

wxString SavegameSnapshotEntryName(int number) { return wxString::Format(L"btp_savepic%d.webp#g#-01#00001#", number); }

TMSavegame::TMSavegame(bool bookmark, int number, int snapshotWidth, int snapshotHeight, TBrennacGame* game)
    : m_snapshot(std::make_unique<TPictureIO>()),
      m_number(number),
      m_snapshotWidth(snapshotWidth),
      m_snapshotHeight(snapshotHeight),
      m_game(game),
      m_bookmark(bookmark) {
    // Only names the picture's entry; constructing a slot opens no file.
    m_snapshot->SetPath(TCharHolder(snapshotPath()));
}

TMSavegame::~TMSavegame() {
    if (graphics && m_snapshot)
        graphics->RemoveFromCache(m_snapshot->GetSpriteName());
}

void TMSavegame::InitSaveGamePath() {
    const TStandardPaths paths;
    s_strSaveGamePath = paths.GetSavegamePath();
    // Set together with the save path, because without a settings folder nothing is signed and no
    // savegame counts as written here. SetSaveGamePath alone leaves that folder untouched.
    TSavegameAuth::SetFolder(paths.GetConfigDir());
}

bool TMSavegame::GetExistingSaveGames(std::vector<int>& out) { return listNumbers(L"savegame", out); }
bool TMSavegame::GetExistingBookmarks(std::vector<int>& out) { return listNumbers(L"bookmark", out); }

bool TMSavegame::SavegameExists() {
    const std::string dir = s_strSaveGamePath.mb_str();
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec))
        return false;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The prefix has 8 characters, so the dot is searched from index 8 on. No digits are
        // required: savegamex.dat counts here although GetExistingSaveGames lists no number for
        // it.
        if (name.rfind("savegame", 0) == 0 && name.find('.', 8) != std::string::npos)
            return true;
    }
    return false;
}

wxString TMSavegame::MakeSaveGameName(const wxString& sceneName, const std::tm* t) {
    wxString caption = sceneName;
    // tm counts months from 0 and years from 1900. The minute gets its leading zero from the
    // separator: 5 March 2024, 9:07 becomes " 5.3.2024, 9:07h".
    if (t)
        caption += wxString::Format(L" %d.%d.%d, %d%ls%dh", t->tm_mday, t->tm_mon + 1, t->tm_year + 1900, t->tm_hour,
                                    t->tm_min < 10 ? L":0" : L":", t->tm_min);
    return caption;
}

wxString TMSavegame::MakeSaveGameName(const TBrnObjRef& scene) {
    const std::time_t now = s_clock ? s_clock() : std::time(nullptr);
    std::tm local{};
    // When the local time cannot be worked out, the caption is the scene name without a date.
    const bool known = localtime_r(&now, &local) != nullptr;
    return MakeSaveGameName(TTScene(scene).GetNameLanguage(), known ? &local : nullptr);
}

wxFileName TMSavegame::GetFileName() const {
    wxString name = s_strSaveGamePath;
    name += m_bookmark ? L"/bookmark" : L"/savegame";
    // One-digit numbers are padded to two: 7 gives savegame07.dat, 12 gives savegame12.dat.
    // listNumbers reads the padded form back in base 10, so the zero changes nothing.
    if (m_number <= 9)
        name += L"0";
    name += wxString::Format(L"%d.dat", m_number);
    return wxFileName(name);
}

wxString TMSavegame::snapshotPath() const { return SavegameSnapshotEntryName(m_number); }

bool TMSavegame::openOwnFile() const {
    // The savegame container is one registration for the whole process:
    // this slot's entries are read only right after its own file is in.
    // What is no regular file is not opened (the load says so).
    const wxFileName file = GetFileName();
    return !wxFile::IsNoRegularFile(file.GetFullPath()) && TComposedFileManager::SetSavegameFile(file, password());
}

bool TMSavegame::SaveSnapShot(TMemoryBuffer& out) {
    TPictureMEM* snapshot = graphics ? graphics->GetSnapshotForSavegame() : nullptr;
    if (!snapshot || snapshot->GetBmpWidth() <= 0 || snapshot->GetBmpHeight() <= 0)
        return false;
    TPictureIO picture;
    picture.SetMemoryBlock(graphics->GetMainMemBlock());
    // Width and height fall back to the source separately: a slot of 320 x 0 over a 1280 x 720
    // snapshot asks for 320 x 720.
    const wxPoint size(m_snapshotWidth > 0 ? m_snapshotWidth : snapshot->GetBmpWidth(),
                       m_snapshotHeight > 0 ? m_snapshotHeight : snapshot->GetBmpHeight());
    if (!picture.ResizeImage(*snapshot, size, false, true))
        return false;
    std::vector<uint8_t> bytes;
    const bool ok = TPictureWebP::Encode(picture, picture.GetBmpWidth(), picture.GetBmpHeight(), bytes);
    picture.ClearMemData();
    picture.SetMemoryBlock(nullptr);
    if (!ok)
        return false;
    out.ClearMemory();
    out.AppendData(bytes.data(), static_cast<unsigned long>(bytes.size()));
    // Comparing the lengths turns an incomplete append into a failure, so SaveGame does not store
    // a cut picture.
    return out.GetLen() == bytes.size();
}

bool TMSavegame::SaveGame(const TBufferedProjectFileWriter& writer) {
    // The snapshot goes into the container from memory, as the state does.
    TMemoryBuffer snapshot;
    // Taken before anything touches the disk: without a snapshot the save ends here and the slot's
    // file stays as it was. Bookmarks carry no picture and skip this.
    if (!m_bookmark && !SaveSnapShot(snapshot)) {
        BRN_LOG(1, L"SaveGame: Saving snapshot failed");
        return false;
    }
    TComposedFile container;
    container.InitForWrite(-1, eContainerSavegame, true);
    wxString entryName;
    wxFileName statePath = writer.GetFilePath();
    // A writer without a file name still needs a name for its entry in the container.
    if (!statePath.IsOk() || statePath.GetFullName().empty())
        statePath = wxFileName(wxString(L"btp_savedata.xml"));
    // The container only reads the buffer while it is written.
    bool ok =
        container.AddData(const_cast<TBufferedProjectFileWriter&>(writer).GetBufferNonConst(), statePath, entryName, 0);
    if (ok && !m_bookmark)
        ok = container.AddData(snapshot, wxFileName(wxString::Format(L"btp_savepic%d.webp", m_number)), entryName, 0);
    const TMemoryBuffer& state = writer.GetBuffer();
    if (ok) {
        std::error_code ec;
        const std::string dir = s_strSaveGamePath.mb_str();
        // The error code is not looked at; whether the save succeeded is decided by WriteToDisk
        // below.
        if (!dir.empty() && !std::filesystem::exists(dir, ec))
            std::filesystem::create_directories(dir, ec);
        // The code of the new state is recorded beside the old one before
        // the file is replaced, and alone after: a kill between any two
        // steps leaves a code for whichever state the file holds.
        const wxFileName file = GetFileName();
        // The callback reads the state the file still holds through a container of its own, so the
        // process-wide registration does not change during the save. This has to come before
        // WriteToDisk, which replaces that state.
        TSavegameAuth::Prepare(file, state.GetData(), state.GetLen(),
                               [&](std::string& current) { return ReadSavegameState(file, current); });
        ok = container.WriteToDisk(true, file, password());
    }
    // Reached only when the new file is in place; signing after a failed write would record a code
    // for a state the file does not hold.
    if (ok)
        TSavegameAuth::Sign(GetFileName(), state.GetData(), state.GetLen());
    if (!ok)
        BRN_LOG(1, L"SaveGame: Write to disk failed");
    if (ok) {
        if (graphics)
            graphics->RemoveFromCache(m_snapshot->GetSpriteName());
        // SetActive returns at once when the flag does not change, so the slot goes off and on
        // again to read the new caption and snapshot. A savegame slot is therefore active after a
        // successful save, whatever it was before.
        SetActive(false);
        SetActive(true);
    }
    return ok;
}

bool TMSavegame::readState(bool withScene) {
    if (!openOwnFile())
        return false;
    // A temporary database takes the loaded state, so the running game's data is not the target of
    // the load.
    TBrennacGame state;
    wxFileName entry = GetFileName();
    entry.SetFullName(SavegameStateEntryName(m_number));
    // The members are assigned only after a successful load; on failure the slot keeps its earlier
    // caption, game file and scene.
    if (!brnLoadSaveGame(state, entry, password()))
        return false;
    const TBrnObjRef game = state.GetGame();
    m_caption = game.GetStr(TTGame::GameSaveGameName);
    m_gameFile = game.GetPath(TTGame::GameComposedFile).GetFullName();
    if (withScene)
        m_scene = game.GetLink(TTGame::GameCurrentScene).GetId();
    return true;
}

void TMSavegame::SetActive(bool active) {
    if (m_bookmark || active == m_active)
        return;
    // Set before the file is opened: a slot whose file cannot be opened still counts as active,
    // and a repeated SetActive(true) does not try again.
    m_active = active;
    if (active) {
        if (!openOwnFile()) {
            // Listed as any entry of its name is, but never opened.
            if (wxFile::IsNoRegularFile(GetFileName().GetFullPath()))
                BRN_LOG(wxLOG_Warning, L"The savegame %s is no regular file: it is not opened.",
                        GetFileName().GetFullPath());
            return;
        }
        const TBrnObjRef scene = currentScene();
        const TBrnObjRef font = scene.GetLink(TTScene::SceneSavegameFont);
        if (!font.IsEmpty() && GameParts() && GameParts()->GetFontManager())
            GameParts()->GetFontManager()->SetCurrentFont(font, true);
        readState(true);
        // Still this slot's registration: the snapshot comes from its file.
        m_snapshot->SetPath(TCharHolder(snapshotPath()));
        if (graphics)
            m_snapshot->RefreshSprite(false);
        return;
    }
    m_snapshot->RemoveSprite();
    if (graphics)
        graphics->RemoveFromCache(m_snapshot->GetSpriteName());
    m_snapshot->SetPath(TCharHolder(""));
}

bool TMSavegame::CheckBrnPaths() {
    readState(false);
    return false;
}

void TMSavegame::SetScreenshotRect(const wxRect& rect) {
    m_snapshotPosition = wxPoint(rect.x, rect.y);
    int offsetY = 0;
    // Without a game the caption sits directly below the picture. With y 50, height 180 and an
    // offset of 10 it starts at y 240.
    if (m_game)
        offsetY = m_game->GetGame().GetInt(TTGame::GameSaveNameOffsetY);
    m_captionPosition = wxPoint(rect.x, rect.y + rect.height + offsetY);
}

void TMSavegame::Draw(const TMatrix3& matrix) {
    if (!graphics)
        return;
    // A failed load is remembered, otherwise a slot without a usable picture would open its file
    // again on every draw.
    if (!m_snapshot->GetSpriteHandle() && !m_snapshotFailed) {
        // An evicted snapshot comes back from this slot's file, never from
        // whichever slot registered the container last.
        m_snapshot->SetPath(TCharHolder(snapshotPath()));
        bool loaded = openOwnFile() && m_snapshot->LoadPicture(m_snapshot->GetPath(), 0);
        // openOwnFile returns false for several reasons, so the regular-file test is repeated
        // before the file is registered a second time.
        if (!loaded && !wxFile::IsNoRegularFile(GetFileName().GetFullPath()) &&
            TComposedFileManager::SetSavegameFile(GetFileName(), wxString()))
            loaded = m_snapshot->LoadPicture(m_snapshot->GetPath(), 0);
        if (!loaded)
            m_snapshotFailed = true;
    }
    if (m_snapshot->GetSpriteHandle())
        m_snapshot->Draw(matrix, 1.0f, 0xffffffff, 1.0f, nullptr);
}

int TMSavegame::CaptionOffset(int alignment, int slotWidth) {
    // The cast makes negative values very large, so -1 ends up as 2 (centred), as does anything
    // above 2.
    const unsigned kind = std::min(static_cast<unsigned>(alignment), 2u);
    if (kind == 0)
        return 0;
    // For a slot 320 wide the offsets are 0 for left, 320 for right and 160 for centred.
    return kind == 1 ? slotWidth : slotWidth >> 1;
}

void TMSavegame::DrawText(const TMatrix3& matrix) {
    const TBrnObjRef scene = currentScene();
    const TBrnObjRef font = scene.GetLink(TTScene::SceneSavegameFont);
    TFontManager* fonts = GameParts() ? GameParts()->GetFontManager() : nullptr;
    if (font.IsEmpty() || !fonts)
        return;
    fonts->SetCurrentFont(font, true);
    const int alignment = scene.GetInt(TTScene::SceneSaveTextAlignment);
    m_alignmentOffset = CaptionOffset(alignment, m_snapshotWidth);
    const unsigned kind = std::min(static_cast<unsigned>(alignment), 2u);
    const wxPoint offset = scene.GetPoint(TTScene::SceneSaveTextOffset);
    // The anchor moves with the alignment: a caption position of x 100 in a centred slot 320 wide
    // prints at 260 plus the scene's own offset.
    const wxPoint at(m_captionPosition.x + m_alignmentOffset + offset.x, m_captionPosition.y + offset.y);
    fonts->PrintText(matrix, m_caption, static_cast<TextAlignmentEnum>(kind), at, 1.0f, false);
}

bool TMSavegame::Exists() const { return wxFile::Exists(GetFileName().GetFullPath()); }

bool TMSavegame::Delete() {
    const wxFileName file = GetFileName();
    TSteamSDK* steam = GameParts() ? GameParts()->GetSteam() : nullptr;
    if (steam && steam->GetStatus())
        steam->DeleteCloudSavegame(file.GetFullPath());
    std::error_code ec;
    // remove also returns false, without an error, when there was no file, so deleting an empty
    // slot reports false.
    const bool removed = std::filesystem::remove(std::string(file.GetFullPath().mb_str()), ec) && !ec;
    // The code is dropped only once the file is gone; a file that stayed would otherwise lose its
    // script functions on the next load.
    if (removed)
        TSavegameAuth::Forget(file);
    return removed;
}
