// TArgument: the tagged value that carries command arguments and results and
// the typed inputs and outputs of the engine's Lua calls.
#pragma once

#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brennacobject.h"

enum TArgType : int {
    eArgNone = 0,
    eArgBool = 1,
    eArgInt = 2,
    eArgFloat = 3,
    eArgPoint = 4,
    eArgRect = 5,
    eArgString = 6,
    eArgPath = 7,
    eArgSprite = 8,
    eArgObject = 9,
    eArgText = 10,
    eArgIntList = 11,
    eArgFloatList = 12,
    eArgPointList = 13,
    eArgRectList = 14,
    eArgStringList = 15,
    eArgPathList = 16,
    eArgSpriteList = 17,
    eArgObjectList = 18,
    eArgTextList = 19,
    eArgBoolList = 20,
    eArgVariant = 21,  // syntaxes only
    eArgTable = 22,    // syntaxes only
};

// The type names used in messages, by TArgType value.
extern const wchar_t* const strArgType[23];
// The Lua syntax of a kind as the command documentation shows it.
const wchar_t* ArgTypeLuaSyntax(int type);

class TArgument {
public:
    TArgument() = default;
    ~TArgument() { Clear(); }
    TArgument(const TArgument&) = delete;
    TArgument& operator=(const TArgument&) = delete;

    TArgType GetType() const { return m_type; }
    void Clear();
    void SetType(TArgType type);

    void Set(bool value);
    void Set(int value);
    void Set(double value);
    void Set(const wxPoint& value);
    void Set(const wxRect& value);
    void Set(const wxString& value);
    void SetPath(const wxString& value);
    void Set(const TSprite& value);
    void Set(const TTextLanguage& value);
    void Set(const TBrnObjRef& value);
    void Set(TBrennacObject* value);
    void Set(const std::vector<bool>& value);
    void Set(const std::vector<int>& value);
    void Set(const std::vector<float>& value);
    void Set(const std::vector<wxPoint>& value);
    void Set(const std::vector<wxRect>& value);
    void Set(const std::vector<TCharHolder>& value);
    void SetPaths(const std::vector<TCharHolder>& value);
    void Set(const std::vector<TSprite>& value);
    void Set(const std::vector<TTextLanguage>& value);
    void Set(const TBList& value);

    void Add(bool value);
    void Add(int value);
    void Add(float value);
    void Add(const wxPoint& value);
    void Add(const wxRect& value);
    void Add(const wxString& value);
    void AddPath(const wxString& value);
    void Add(const TSprite& value);
    void Add(const TBrnObjRef& value);

    bool GetBool() const;
    int GetInt() const;
    float GetFloat() const;
    // By value: each call has its own result.
    wxPoint GetPoint() const;
    wxRect GetRect() const;
    const wxString& GetString() const;
    const wxString& GetPath() const;
    const TSprite& GetSprite() const;
    const TTextLanguage& GetText() const;
    TBrnObjRef GetObject() const;
    const std::vector<bool>& GetBoolList() const;
    const std::vector<int>& GetIntList() const;
    const std::vector<float>& GetFloatList() const;
    const std::vector<wxPoint>& GetPointList() const;
    const std::vector<wxRect>& GetRectList() const;
    const std::vector<TCharHolder>& GetStringList() const;
    const std::vector<TCharHolder>& GetPathList() const;
    const std::vector<TSprite>& GetSpriteList() const;
    const std::vector<TTextLanguage>& GetTextList() const;
    const TBList& GetObjectList() const;

    bool ConvertToInt();
    bool ConvertToIntList();
    bool ConvertToObject();
    bool ConvertToObjectList();

    void CopyTo(TArgument& dest) const;
    // Pushes the value onto L (nothing for none or a kind without a value).
    void ToLua() const;

private:
    template <class T>
    T* held(TArgType type) const {
        return m_type == type ? static_cast<T*>(m_ptr) : nullptr;
    }
    // The held value of the kind, made (default) when the argument has
    // another kind or no value yet.
    template <class T>
    T& hold(TArgType type);

    TArgType m_type = eArgNone;
    bool m_bool = false;
    int m_int = 0;
    double m_float = 0.0;
    wxPoint m_point;
    wxRect m_rect;
    void* m_ptr = nullptr;  // kinds 6 to 20, owned
};
