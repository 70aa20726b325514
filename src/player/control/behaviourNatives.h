// Hands the player's behaviour and entity natives to the typed-script class
// registration; called once before it runs.
#pragma once

void InstallBehaviourNatives();
