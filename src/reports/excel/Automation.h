#pragma once
#include <windows.h>

#include <oleauto.h>

#include <string>
#include <vector>

#include "reports/Workbook.h"

namespace driftsort {

// A call the automation server refused or could not be asked; hr says why.
struct AutomationError : SpreadsheetError {
    AutomationError(const std::string& what, HRESULT code) : SpreadsheetError(what), hr(code) {}
    HRESULT hr;
};

// The text of an automation failure: the server's own description when it
// gave one, else the system's text of the code; the code in hex after it.
std::string AutomationErrorText(HRESULT hr, EXCEPINFO* info = nullptr);

// COM on this thread as a single-threaded apartment, for the object's life.
// Throws AutomationError.
class Apartment {
public:
    Apartment();
    ~Apartment();
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

private:
    bool initialized_ = false;
};

// A VARIANT that clears what it holds.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    explicit Variant(const std::string& utf8);
    explicit Variant(long number);
    static Variant Boolean(bool value);
    static Variant Block(const ReportBlock& block);  // rows x columns of numbers or empty cells
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant& other);
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& other) noexcept;

    VARIANT* Get() { return &v_; }
    const VARIANT& Value() const { return v_; }
    // Throws SpreadsheetError when the value does not convert.
    bool AsBool() const;
    long AsLong() const;
    std::string AsText() const;

private:
    VARIANT v_;
};

// An IDispatch reference, called late-bound by member name.
class Dispatch {
public:
    Dispatch() = default;
    explicit Dispatch(IDispatch* owned) : p_(owned) {}  // takes over a reference
    ~Dispatch() { Reset(); }
    Dispatch(Dispatch&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Dispatch& operator=(Dispatch&& other) noexcept;
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    explicit operator bool() const { return p_ != nullptr; }
    void Reset();

    // Property reads and method calls; arguments in the member's own order.
    // Each throws AutomationError naming the member.
    Variant Get(const wchar_t* member, std::vector<Variant> args = {}) const;
    Variant Call(const wchar_t* member, std::vector<Variant> args = {}) const;
    void Put(const wchar_t* member, Variant value, std::vector<Variant> args = {}) const;
    // A member whose value is an object; none (Nothing) is an empty reference.
    Dispatch Object(const wchar_t* member, std::vector<Variant> args = {}) const;

private:
    Variant Invoke(const wchar_t* member, WORD flags, std::vector<Variant>& args, bool put) const;
    IDispatch* p_ = nullptr;
};

}  // namespace driftsort
