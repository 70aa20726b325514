#include "base/wxthread.h"

#include <SDL.h>

wxCriticalSection::wxCriticalSection() : m_mutex(SDL_CreateMutex()) {}
wxCriticalSection::~wxCriticalSection() { SDL_DestroyMutex(m_mutex); }
void wxCriticalSection::Enter() { SDL_LockMutex(m_mutex); }
void wxCriticalSection::Leave() { SDL_UnlockMutex(m_mutex); }
bool wxCriticalSection::TryLock() { return SDL_TryLockMutex(m_mutex) == 0; }
