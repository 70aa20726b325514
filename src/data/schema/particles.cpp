#include "data/schema/particles.h"

namespace {

// clang-format off
// Particle (22): game data from version 41.
const TFieldRow kParticleFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 392, TYPE_PATH,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleTexture
    { 393, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMaterialMode
    { 394, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleTilesX
    { 395, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleTilesY
    { 396, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleType
    { 397, TYPE_FLOAT,  eAnyTable,              41,  152, eSaveGameNo,     -1,   -1},  // ParticleXPos
    { 398, TYPE_FLOAT,  eAnyTable,              41,  152, eSaveGameNo,     -1,   -1},  // ParticleYPos
    { 399, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleEmitterType
    { 400, TYPE_FLOAT,  eAnyTable,              41,  157, eSaveGameNo,     -1,   -1},  // ParticleEmitterWidth
    { 401, TYPE_FLOAT,  eAnyTable,              41,  157, eSaveGameNo,     -1,   -1},  // ParticleEmitterHeight
    { 402, TYPE_FLOAT,  eAnyTable,              41,  157, eSaveGameNo,     -1,   -1},  // ParticleEmitterDepth
    { 403, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMaxParticles
    { 404, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticlePerTime
    { 405, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticlePhiX
    { 406, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticlePhiY
    { 407, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMinSize
    { 408, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMaxSize
    { 409, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMinVelocity
    { 410, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMaxVelocity
    { 411, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMinLife
    { 412, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMaxLife
    { 413, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMinColor
    { 414, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleMaxColor
    { 415, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleRotationX
    { 416, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleRotationZ
    { 417, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleActiveStages
    { 418, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendColor0
    { 419, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendColor1
    { 420, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendColor2
    { 421, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendColor3
    { 422, TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendColorCurve0
    { 423, TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendColorCurve1
    { 424, TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendColorCurve2
    { 425, TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendColorCurve3
    { 426, TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleColorControlPoints0
    { 427, TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleColorControlPoints1
    { 428, TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleColorControlPoints2
    { 429, TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleColorControlPoints3
    { 430, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleForceType
    { 431, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleForceStrength
    { 432, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleForceRotationX
    { 433, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleForceRotationZ
    { 434, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleForceXPos
    { 435, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleForceYPos
    { 436, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleForceZPos
    { 437, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleForceBlend
    { 438, TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendSizeCurve
    { 439, TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleSizeControlPoints
    { 443, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendMaxTile
    { 444, TYPE_VFLOAT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendTilesCurve
    { 445, TYPE_VINT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleBlendTilesControlPoints
    { 741, TYPE_INT,    eAnyTable,             152,   -1, eSaveGameNo,     -1,   -1},  // ParticlePosX
    { 742, TYPE_INT,    eAnyTable,             152,   -1, eSaveGameNo,     -1,   -1},  // ParticlePosY
    { 746, TYPE_INT,    eAnyTable,             157,   -1, eSaveGameNo,     -1,   -1},  // ParticleEmitterSizeX
    { 747, TYPE_INT,    eAnyTable,             157,   -1, eSaveGameNo,     -1,   -1},  // ParticleEmitterSizeY
    { 748, TYPE_INT,    eAnyTable,             157,   -1, eSaveGameNo,     -1,   -1},  // ParticleEmitterSizeZ
};

// ParticleContainer (23): game data from version 41.
const TFieldRow kParticleContainerFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 451, TYPE_LINKS,  eParticles,              1,   -1, eSaveGameNo,     -1,   -1},  // ParticleContainerParticles
    { 446, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleContainerCameraZPosition
    { 447, TYPE_FLOAT,  eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleContainerCameraZoom
    { 442, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ParticleContainerLeadTime
    { 806, TYPE_STRING, eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},  // ParticleContainerSettings
    { 824, TYPE_LINK,   eAnyTable,             181,   -1, eSaveGameNo,     -1,   -1},  // ParticleContainerPreviewScene
    { 931, TYPE_LINKS,  eParticleContainers,     1,   -1, eSaveGameNo,     -1,   -1},  // ParticleContainerSubParticles
};

// Model (35): game data of versions 140 to 142, savegames of 140 to 144.
const TFieldRow kModelFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 706, TYPE_PATH,   eAnyTable,             140,   -1, eSaveGameNo,     -1,   -1},  // ModelModel
    { 707, TYPE_VPATH,  eAnyTable,             140,   -1, eSaveGameNo,     -1,   -1},  // ModelTextures
};

// Shader (36): game data and savegames from version 181.
const TFieldRow kShaderFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 821, TYPE_STRING, eAnyTable,             181,   -1, eSaveGameNo,     -1,   -1},  // ShaderFS
    { 822, TYPE_STRING, eAnyTable,             181,   -1, eSaveGameNo,     -1,   -1},  // ShaderVS
    { 823, TYPE_STRING, eAnyTable,             181,   -1, eSaveGameNo,     -1,   -1},  // ShaderCompiled
};

// AudioBus (37): game data and savegames from version 184.
const TFieldRow kAudioBusFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 830, TYPE_LINKS,  eAudioBusses,          184,   -1, eSaveGameNo,     -1,   -1},  // AudioBusLinks
    { 829, TYPE_INT,    eAnyTable,             184,   -1, eSaveGameNo,     -1,   -1},  // AudioBusType
    { 831, TYPE_STRING, eAnyTable,             184,   -1, eSaveGameNo,     -1,   -1},  // AudioBusSettings
    { 836, TYPE_LINKS,  eValues,               184,   -1, eSaveGameNo,     -1,   -1},  // AudioBusValues
    { 837, TYPE_LINKS,  eEvents,               184,   -1, eSaveGameNo,     -1,   -1},  // AudioBusEvents
    { 850, TYPE_LINK,   eAudioBusses,          187,   -1, eSaveGameNo,     -1,   -1},  // AudioBusOutputBus
    { 881, TYPE_LINKS,  eAnyTable,             194,   -1, eSaveGameNo,     -1,   -1},  // AudioBusLinkedObjects
};

// The clipboard root (its database's game table), all versions.
const TFieldRow kClipboardFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    {  38, TYPE_LINKS,  eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // ClipboardObjects
    {  56, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // ClipboardParentTable
    {  57, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // ClipboardParentField
};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// TTParticles: a new emitter keeps the initial value of every field.

TTypeGroup* TTParticles::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 391, eParticles, eSaveGameNo, 41, -1, -1, -1);
}

void TTParticles::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kParticleFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTParticles::OnCreate(TBrennacObject*) {}
void TTParticles::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTParticleContainer

TTypeGroup* TTParticleContainer::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 450, eParticleContainers, eSaveGameNo, 41, -1, -1, -1);
}

void TTParticleContainer::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kParticleContainerFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTParticleContainer::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(ParticleContainerLeadTime, 0, eSendChanged);
    object->SetValue(ParticleContainerCameraZPosition, -3.0f, eSendChanged);
    object->SetValue(ParticleContainerCameraZoom, 2.0f / 3.0f, eSendChanged);
}

void TTParticleContainer::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTModel

TTypeGroup* TTModel::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 705, eModels, eSaveGameBoth, 140, 143, 140, 145);
}

void TTModel::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kModelFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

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

TTypeGroup* TTShader::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 817, eShaders, 181, -1); }

void TTShader::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kShaderFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTShader::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(ShaderFS, kDefaultFragmentShader, eSendNever);
    object->SetValue(ShaderVS, kDefaultVertexShader, eSendNever);
}

void TTShader::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTAudioBus: the sound engine fills an empty settings text with the default
// of the bus type when it builds the bus.

TTypeGroup* TTAudioBus::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 827, eAudioBusses, 184, -1);
}

void TTAudioBus::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kAudioBusFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTAudioBus::OnCreate(TBrennacObject*) {}
void TTAudioBus::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTClipboardObject

TTypeGroup* TTClipboardObject::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 37, eGame, -1, -1);
}

void TTClipboardObject::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kClipboardFields);
    // Copied objects keep the values they had: no defaults are written.
    group.SetCreate(nullptr);
    group.SetInit(nullptr);
}
