// The owners and shown objects of the game runtime that component records
// and the component services point at; the hub below the runtime knows them
// by name only.
#pragma once

class TButton;
class TGCharacter;
class TGWaySystem;
class TObject;
class TGScene;
class TGInterface;
class TGAnimation;
class TGText;
class TMovie;
class TMXRenderer;
class TextScrollPane;
class ParticleContainer;
