/*
 * Declares how particle emitters, particle containers, models, shaders, audio buses and the
 * clipboard root are stored in a database. For each of them a constant table lists the fields with
 * their kind, link target and the versions that have them. CreateTypeGroup allocates the
 * description of the object table with its own version limits, and InitType fills such a group
 * from the rows and registers the hooks OnCreate and OnInit. Both version limits count for a
 * field, the group's and the row's. Most hooks are empty; containers and shaders write starting
 * values when created.
 */
#include "data/schema/particles.h"

namespace {

// clang-format off
// Particle (22): game data from version 41.
const TFieldRow kParticleFields[] = {
    // id                                           kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTParticles::ParticleTexture,                 TYPE_PATH,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMaterialMode,            TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleTilesX,                  TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleTilesY,                  TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleType,                    TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleXPos,                    TYPE_FLOAT,  eAnyTable,              41,  152, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleYPos,                    TYPE_FLOAT,  eAnyTable,              41,  152, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleEmitterType,             TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleEmitterWidth,            TYPE_FLOAT,  eAnyTable,              41,  157, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleEmitterHeight,           TYPE_FLOAT,  eAnyTable,              41,  157, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleEmitterDepth,            TYPE_FLOAT,  eAnyTable,              41,  157, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMaxParticles,            TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticlePerTime,                 TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticlePhiX,                    TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticlePhiY,                    TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMinSize,                 TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMaxSize,                 TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMinVelocity,             TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMaxVelocity,             TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMinLife,                 TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMaxLife,                 TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMinColor,                TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleMaxColor,                TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleRotationX,               TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleRotationZ,               TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleActiveStages,            TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendColor0,             TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendColor1,             TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendColor2,             TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendColor3,             TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendColorCurve0,        TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendColorCurve1,        TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendColorCurve2,        TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendColorCurve3,        TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleColorControlPoints0,     TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleColorControlPoints1,     TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleColorControlPoints2,     TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleColorControlPoints3,     TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleForceType,               TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleForceStrength,           TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleForceRotationX,          TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleForceRotationZ,          TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleForceXPos,               TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleForceYPos,               TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleForceZPos,               TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleForceBlend,              TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendSizeCurve,          TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleSizeControlPoints,       TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendMaxTile,            TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendTilesCurve,         TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleBlendTilesControlPoints, TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticlePosX,                    TYPE_INT,    eAnyTable,             152,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticlePosY,                    TYPE_INT,    eAnyTable,             152,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleEmitterSizeX,            TYPE_INT,    eAnyTable,             157,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleEmitterSizeY,            TYPE_INT,    eAnyTable,             157,   -1, eSaveGameNo,     -1,   -1},
    { TTParticles::ParticleEmitterSizeZ,            TYPE_INT,    eAnyTable,             157,   -1, eSaveGameNo,     -1,   -1},
};

// ParticleContainer (23): game data from version 41.
const TFieldRow kParticleContainerFields[] = {
    // id                                                    kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTParticleContainer::ParticleContainerParticles,       TYPE_LINKS,  eParticles,              1,   -1, eSaveGameNo,     -1,   -1},
    { TTParticleContainer::ParticleContainerCameraZPosition, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticleContainer::ParticleContainerCameraZoom,      TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticleContainer::ParticleContainerLeadTime,        TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTParticleContainer::ParticleContainerSettings,        TYPE_STRING, eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},
    { TTParticleContainer::ParticleContainerPreviewScene,    TYPE_LINK,   eAnyTable,             181,   -1, eSaveGameNo,     -1,   -1},
    { TTParticleContainer::ParticleContainerSubParticles,    TYPE_LINKS,  eParticleContainers,     1,   -1, eSaveGameNo,     -1,   -1},
};

// Model (35): game data of versions 140 to 142, savegames of 140 to 144.
const TFieldRow kModelFields[] = {
    // id                     kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTModel::ModelModel,    TYPE_PATH,   eAnyTable,             140,   -1, eSaveGameNo,     -1,   -1},
    { TTModel::ModelTextures, TYPE_VPATH,  eAnyTable,             140,   -1, eSaveGameNo,     -1,   -1},
};

// Shader (36): game data and savegames from version 181.
const TFieldRow kShaderFields[] = {
    // id                       kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTShader::ShaderFS,       TYPE_STRING, eAnyTable,             181,   -1, eSaveGameNo,     -1,   -1},
    { TTShader::ShaderVS,       TYPE_STRING, eAnyTable,             181,   -1, eSaveGameNo,     -1,   -1},
    { TTShader::ShaderCompiled, TYPE_STRING, eAnyTable,             181,   -1, eSaveGameNo,     -1,   -1},
};

// AudioBus (37): game data and savegames from version 184.
const TFieldRow kAudioBusFields[] = {
    // id                                kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTAudioBus::AudioBusLinks,         TYPE_LINKS,  eAudioBusses,          184,   -1, eSaveGameNo,     -1,   -1},
    { TTAudioBus::AudioBusType,          TYPE_INT,    eAnyTable,             184,   -1, eSaveGameNo,     -1,   -1},
    { TTAudioBus::AudioBusSettings,      TYPE_STRING, eAnyTable,             184,   -1, eSaveGameNo,     -1,   -1},
    { TTAudioBus::AudioBusValues,        TYPE_LINKS,  eValues,               184,   -1, eSaveGameNo,     -1,   -1},
    { TTAudioBus::AudioBusEvents,        TYPE_LINKS,  eEvents,               184,   -1, eSaveGameNo,     -1,   -1},
    { TTAudioBus::AudioBusOutputBus,     TYPE_LINK,   eAudioBusses,          187,   -1, eSaveGameNo,     -1,   -1},
    { TTAudioBus::AudioBusLinkedObjects, TYPE_LINKS,  eAnyTable,             194,   -1, eSaveGameNo,     -1,   -1},
};

// The clipboard root (its database's game table), all versions.
const TFieldRow kClipboardFields[] = {
    // id                                       kind         link                   vIn   vOut savegame      sgIn sgOut
    {  TTClipboardObject::ClipboardObjects,     TYPE_LINKS,  eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    {  TTClipboardObject::ClipboardParentTable, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    {  TTClipboardObject::ClipboardParentField, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// TTParticles: a new emitter keeps the initial value of every field.

TTypeGroup* TTParticles::CreateTypeGroup(TBrennac* database) {
    // The pair after the savegame mode limits the game data, the last pair the savegames, as the
    // numbers of TTModel's group show. Here the table opens at version 41 without an end, and the
    // savegame pair stays at -1, -1 to go with eSaveGameNo. The group is made with new and no
    // pointer to it is kept here, so the caller has to hold on to the result.
    return new TTypeGroup(database, 391, eParticles, eSaveGameNo, 41, -1, -1, -1);
}

void TTParticles::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // vOut is the first version without the field, so old and new rows meet without overlap:
    // version 151 has the float ParticleXPos, version 152 the int ParticlePosX. The emitter's
    // width, height and depth give way to three int sizes in the same manner between 156 and 157.
    // A retired row has to stay in the table for as long as data of those versions is to be read.
    brnDeclareFields(group, loadedVersion, currentVersion, kParticleFields);
    // The hooks are registered for the whole group, not for single objects, and get the object
    // concerned as their argument.
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// The place for a default that differs from a field's initial value, should an emitter need one;
// TTParticleContainer::OnCreate shows the form.
void TTParticles::OnCreate(TBrennacObject*) {}
// Converts nothing: the float positions and sizes that end at 152 and 157 are not carried over
// into the int fields by this hook.
void TTParticles::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTParticleContainer

TTypeGroup* TTParticleContainer::CreateTypeGroup(TBrennac* database) {
    // Opens at 41 like the group of the emitters. The two ranges belong together, because
    // ParticleContainerParticles links into that table.
    return new TTypeGroup(database, 450, eParticleContainers, eSaveGameNo, 41, -1, -1, -1);
}

void TTParticleContainer::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // The two link lists say version 1, but the group starts at 41, so the group's limit is the
    // tighter one for them. The settings text and the preview scene came later, at 180 and 181,
    // and carry their own limits. ParticleContainerSubParticles links back into the containers'
    // own table, so containers can nest and code that walks them has to recurse.
    brnDeclareFields(group, loadedVersion, currentVersion, kParticleContainerFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTParticleContainer::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // Each literal has the type of its row, an int for TYPE_INT and floats for TYPE_FLOAT; keep to
    // that when a default changes. The settings text and the preview scene get no value here.
    object->SetValue(ParticleContainerLeadTime, 0, eSendChanged);
    object->SetValue(ParticleContainerCameraZPosition, -3.0f, eSendChanged);
    // About 0.667. The f suffixes matter: 2 / 3 in integers would be 0.
    object->SetValue(ParticleContainerCameraZoom, 2.0f / 3.0f, eSendChanged);
}

void TTParticleContainer::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTModel

TTypeGroup* TTModel::CreateTypeGroup(TBrennac* database) {
    // The one group here with an end. The upper numbers are exclusive: 140, 143 covers game data
    // of 140, 141 and 142, and 140, 145 covers savegames up to 144. Savegames thus keep the table
    // two versions longer than game data does, so the two pairs must not be merged into one.
    return new TTypeGroup(database, 705, eModels, eSaveGameBoth, 140, 143, 140, 145);
}

void TTModel::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // Both rows have -1 as their end, so it is the group's limits that close them. They are also
    // marked eSaveGameNo while the group is eSaveGameBoth: whether the table takes part in
    // savegames and whether a field does are set separately.
    brnDeclareFields(group, loadedVersion, currentVersion, kModelFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// A new model starts without a model path or textures being written.
void TTModel::OnCreate(TBrennacObject*) {}
void TTModel::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTShader

const char* const TTShader::kDefaultFragmentShader = "#ifdef GL_ES\n"
                                                     "precision lowp float;\n"
                                                     "precision lowp int;\n"
                                                     "#endif\n"
                                                     "uniform vec4 color;\n"
                                                     "uniform sampler2D texel;\n"
                                                     "varying vec2 uvVarying;\n"
                                                     "void main ()\n"
                                                     "{\n"
                                                     "  gl_FragColor = (texture2D (texel, uvVarying) * color);\n"
                                                     "}\n";

// Belongs together with the fragment shader above: uvVarying has to keep the same name and type in
// both, since varyings are matched by name when the program is linked. The 2D position is extended
// with z 0 and w 1 before the matrix is applied, so translations take effect. The precision lines
// stand inside GL_ES because GLSL ES has no default float precision for fragment shaders, while
// old desktop GLSL does not know the statement. attribute, varying and gl_FragColor tie both texts
// to the old GLSL dialects.
const char* const TTShader::kDefaultVertexShader = "#ifdef GL_ES\n"
                                                   "precision lowp float;\n"
                                                   "precision lowp int;\n"
                                                   "#endif\n"
                                                   "uniform mat4 mvp_mat;\n"
                                                   "uniform sampler2D texel;\n"
                                                   "attribute vec2 position;\n"
                                                   "attribute vec2 uv;\n"
                                                   "varying vec2 uvVarying;\n"
                                                   "void main ()\n"
                                                   "{\n"
                                                   "  gl_Position = mvp_mat * vec4(position.x,position.y,0.0,1.0);\n"
                                                   "  uvVarying = uv;\n"
                                                   "}\n";

// The shorter constructor takes one version pair and no savegame mode; here that one pair, from
// 181 without an end, holds for game data and savegames alike. Use the long form, as TTModel does,
// when the two ranges differ.
TTypeGroup* TTShader::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 817, eShaders, 181, -1); }

void TTShader::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // These rows open at 181 together with the group, so an object of this table has both source
    // texts and the compiled one in every version that knows it.
    brnDeclareFields(group, loadedVersion, currentVersion, kShaderFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTShader::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // Gives a new shader a working pair of sources: the texture's colour multiplied by the uniform
    // color, on an untransformed uv. Replace the two as a pair, because a source with other
    // varyings would not link with the default of the other stage. ShaderCompiled is left alone.
    // Unlike the container's defaults these are set with eSendNever.
    object->SetValue(ShaderFS, kDefaultFragmentShader, eSendNever);
    object->SetValue(ShaderVS, kDefaultVertexShader, eSendNever);
}

void TTShader::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTAudioBus: the sound engine fills an empty settings text with the default
// of the bus type when it builds the bus.

TTypeGroup* TTAudioBus::CreateTypeGroup(TBrennac* database) {
    // One range for game data and savegames, as for shaders, starting at 184.
    return new TTypeGroup(database, 827, eAudioBusses, 184, -1);
}

void TTAudioBus::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // Two rows are younger than the group: the output bus starts at 187 and the linked objects at
    // 194, so buses from 184 to 186 have neither. A new field has to carry the version that
    // introduces it in the same way, not the group's 184. AudioBusLinks and AudioBusOutputBus both
    // lead to other buses, the first as a list and the second as a single link.
    brnDeclareFields(group, loadedVersion, currentVersion, kAudioBusFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Leaves the settings text empty on purpose of the rule above: a text written here would no longer
// count as empty, and the default for the bus type would not be filled in.
void TTAudioBus::OnCreate(TBrennacObject*) {}
void TTAudioBus::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTClipboardObject

TTypeGroup* TTClipboardObject::CreateTypeGroup(TBrennac* database) {
    // Takes the place of the game table in the clipboard's own database, which is why it is
    // registered under eGame; it must not be added to a database that already has a game root.
    // With -1 on both sides the range is open at either end.
    return new TTypeGroup(database, 37, eGame, -1, -1);
}

void TTClipboardObject::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // ClipboardObjects is a list open to any table, so objects of different kinds can lie under
    // one root. The two ints beside it are plain numbers to the schema, not links.
    brnDeclareFields(group, loadedVersion, currentVersion, kClipboardFields);
    // Copied objects keep the values they had: no defaults are written.
    group.SetCreate(nullptr);
    // Null in place of the empty functions the other types register, so whatever calls the hooks
    // has to allow for a group without them.
    group.SetInit(nullptr);
}
