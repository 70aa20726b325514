#pragma once
// A hidden SDL window with an OpenGL 2.x context and the OpenGL backend
// initialised on it, for tests and benchmarks that draw for real (under
// Xvfb without a screen). Ok() is false when no GL context can be had.

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>

#include "graphics/backends/graphicsOGL.h"

namespace brntest {

class GLWindow {
public:
    GLWindow(int w = 64, int h = 64) {
        // Tests draw on the X server they are given (Xvfb without a screen).
        setenv("SDL_VIDEODRIVER", "x11", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        m_sdl = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        m_window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window)
            return;
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context)
            return;
        SDL_GL_MakeCurrent(m_window, m_context);
        brnKeepGLDriverLoaded();
        backend = std::make_unique<TGraphicsSubSystemGL>();
        backend->SetWindow(m_window);
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(m_window, &dw, &dh);
        backend->Resize(dw, dh, false);
        m_ok = backend->Init();
        if (m_ok)
            g_subSys = backend.get();
    }
    ~GLWindow() {
        if (g_subSys == backend.get())
            g_subSys = nullptr;
        backend.reset();
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_sdl)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    bool Ok() const { return m_ok; }
    SDL_Window* Window() const { return m_window; }

    std::unique_ptr<TGraphicsSubSystemGL> backend;

private:
    bool m_sdl = false;
    bool m_ok = false;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

// One hidden window and context for the whole test process, made on first
// use (GL binding caches are process-wide, so tests share one context rather
// than switch between several). Lives until the process ends.
inline GLWindow& SharedGLWindow(int w = 640, int h = 480) {
    static GLWindow* window = new GLWindow(w, h);
    if (window->Ok())
        g_subSys = window->backend.get();
    return *window;
}

}  // namespace brntest
