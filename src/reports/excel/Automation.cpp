/*
 * Wraps late-bound COM calls: texts, numbers and blocks go in as VARIANTs, members are found by
 * name on an IDispatch, and answers come back as Variants to be converted. Get, Call and Put go
 * through Invoke, which turns a failed HRESULT into an AutomationError carrying the member's name;
 * Object builds on Get and hands out a counted reference of its own. COM must be running on the
 * thread before such calls and until the references made there are released, which is what
 * Apartment is for.
 */
#include "reports/excel/Automation.h"

#include <cstdio>
#include <utility>

#include "common/win32/AnsiText.h"

namespace driftsort {

namespace {

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// FormatMessageW allocates the buffer, so it is freed here with LocalFree. Line ends, blanks and
// full stops are trimmed from the end because the caller puts the code in brackets right after the
// text. An unknown code gives an empty string.
std::string SystemText(HRESULT hr)
{
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return Utf8FromWide(text);
}

std::string FromBstr(BSTR text) { return text ? Utf8FromWide(std::wstring_view(text, SysStringLen(text))) : ""; }

}  // namespace

// Empties info when it uses it: the three strings belong to the caller of IDispatch::Invoke, so
// they are freed here and the structure is zeroed to keep a second use from freeing them again.
// Any other hr leaves info untouched.
std::string AutomationErrorText(HRESULT hr, EXCEPINFO* info)
{
    std::string text;
    if (hr == DISP_E_EXCEPTION && info) {
        // A server may put off filling in the texts until asked; without this call they could
        // still be null.
        if (info->pfnDeferredFillIn) info->pfnDeferredFillIn(info);
        text = FromBstr(info->bstrDescription);
        const std::string source = FromBstr(info->bstrSource);
        if (!source.empty()) text = source + ": " + (text.empty() ? std::string("an exception") : text);
        // A server fills either scode or wCode. A wCode of 1004 (0x3EC) becomes 0x800A03EC; with
        // neither set, the general exception code remains.
        const HRESULT code =
            info->scode ? info->scode : (info->wCode ? MAKE_HRESULT(1, FACILITY_CONTROL, info->wCode) : hr);
        SysFreeString(info->bstrDescription);
        SysFreeString(info->bstrSource);
        SysFreeString(info->bstrHelpFile);
        *info = EXCEPINFO{};
        if (!text.empty()) return text + " (" + Hex(code) + ")";
        hr = code;
    }
    text = SystemText(hr);
    return (text.empty() ? std::string("failed") : text) + " (" + Hex(hr) + ")";
}

// S_FALSE, given when this thread already has such an apartment, counts as success and also needs
// its CoUninitialize. After RPC_E_CHANGED_MODE nothing was initialized, so initialized_ stays
// false and the destructor leaves COM alone.
Apartment::Apartment()
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A thread already in another apartment can still make the calls.
    if (hr == RPC_E_CHANGED_MODE) return;
    if (FAILED(hr)) throw AutomationError("COM does not start on this thread: " + AutomationErrorText(hr), hr);
    initialized_ = true;
}

Apartment::~Apartment()
{
    if (initialized_) CoUninitialize();
}

Variant::Variant(const std::string& utf8)
{
    VariantInit(&v_);
    const std::wstring wide = WideFromUtf8(utf8);
    // Allocated with its length, so the text needs no terminator. The type is set only once the
    // string exists.
    v_.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!v_.bstrVal) throw AutomationError("out of memory for a text", E_OUTOFMEMORY);
    v_.vt = VT_BSTR;
}

Variant::Variant(long number)
{
    VariantInit(&v_);
    v_.vt = VT_I4;
    v_.lVal = number;
}

Variant Variant::Boolean(bool value)
{
    Variant v;
    v.v_.vt = VT_BOOL;
    v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// The first row fixes the width: shorter rows are filled up with empty cells, and values beyond
// that width are dropped.
Variant Variant::Block(const ReportBlock& block)
{
    const ULONG rows = static_cast<ULONG>(block.size());
    const ULONG columns = rows ? static_cast<ULONG>(block.front().size()) : 0;
    // One-based, rows first, as the spreadsheet itself answers a range's values.
    SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) throw AutomationError("out of memory for a block", E_OUTOFMEMORY);
    VARIANT* cells = nullptr;
    HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&cells));
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        throw AutomationError("a block: " + AutomationErrorText(hr), hr);
    }
    // The data lies column by column: the first index varies fastest.
    for (ULONG r = 0; r < rows; ++r)
        for (ULONG c = 0; c < columns; ++c) {
            // In a block of 2 rows and 3 columns, the last cell (r = 1, c = 2) lies at 2 * 2 + 1 =
            // 5.
            VARIANT& cell = cells[c * rows + r];
            VariantInit(&cell);
            if (c < block[r].size() && block[r][c]) {
                cell.vt = VT_R8;
                cell.dblVal = *block[r][c];
            }
        }
    // The array must be unlocked before v takes it over, because VariantClear cannot destroy a
    // locked array.
    SafeArrayUnaccessData(array);
    Variant v;
    v.v_.vt = VT_ARRAY | VT_VARIANT;
    v.v_.parray = array;
    return v;
}

Variant::Variant(const Variant& other)
{
    VariantInit(&v_);
    const HRESULT hr = VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
    if (FAILED(hr)) throw AutomationError("copying a value: " + AutomationErrorText(hr), hr);
}

// Takes the bits without copying what they point to; the source is made empty so that its
// destructor does not free the same string, array or object.
Variant::Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

// Converts into a separate VARIANT, so the held value keeps its type. A truth value owns no
// memory, hence no VariantClear.
bool Variant::AsBool() const
{
    VARIANT b;
    VariantInit(&b);
    const HRESULT hr = VariantChangeType(&b, const_cast<VARIANT*>(&v_), 0, VT_BOOL);
    if (FAILED(hr)) throw AutomationError("the answer is not a truth value: " + AutomationErrorText(hr), hr);
    return b.boolVal != VARIANT_FALSE;
}

long Variant::AsLong() const
{
    VARIANT n;
    VariantInit(&n);
    const HRESULT hr = VariantChangeType(&n, const_cast<VARIANT*>(&v_), 0, VT_I4);
    if (FAILED(hr)) throw AutomationError("the answer is not a number: " + AutomationErrorText(hr), hr);
    return n.lVal;
}

// The converted string is a new allocation even when the value already is a text, so it is cleared
// after the copy.
std::string Variant::AsText() const
{
    VARIANT s;
    VariantInit(&s);
    const HRESULT hr = VariantChangeType(&s, const_cast<VARIANT*>(&v_), 0, VT_BSTR);
    if (FAILED(hr)) throw AutomationError("the answer is not a text: " + AutomationErrorText(hr), hr);
    std::string text = FromBstr(s.bstrVal);
    VariantClear(&s);
    return text;
}

Dispatch& Dispatch::operator=(Dispatch&& other) noexcept
{
    if (this != &other) {
        Reset();
        p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
}

// The pointer is nulled before Release runs, so a repeated Reset does nothing.
void Dispatch::Reset()
{
    if (p_) std::exchange(p_, nullptr)->Release();
}

// Looks up the member's id, then calls it. On a put no result is asked for and the returned
// Variant is empty. args must stay alive until the call returns, because the parameters only
// borrow from it.
Variant Dispatch::Invoke(const wchar_t* member, WORD flags, std::vector<Variant>& args, bool put) const
{
    const std::string name = Utf8FromWide(member);
    if (!p_) throw AutomationError(name + ": no object to ask", E_POINTER);
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
    HRESULT hr = p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw AutomationError(name + ": " + AutomationErrorText(hr), hr);
    // Invoke takes the arguments last to first; a put's value comes first.
    std::vector<VARIANTARG> reversed;
    reversed.reserve(args.size());
    // Flat copies: strings and objects still belong to args, so nothing in reversed is cleared.
    // For a put of v at (r, c), args holds r, c, v and reversed holds v, c, r.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(*it->Get());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    Variant result;
    EXCEPINFO info{};
    UINT badArgument = 0;
    hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? nullptr : result.Get(), &info,
                    &badArgument);
    if (FAILED(hr)) throw AutomationError(name + ": " + AutomationErrorText(hr, &info), hr);
    return result;
}

Variant Dispatch::Get(const wchar_t* member, std::vector<Variant> args) const
{
    // Both flags are passed because a late-bound caller cannot tell a property with arguments from
    // a method.
    return Invoke(member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, false);
}

Variant Dispatch::Call(const wchar_t* member, std::vector<Variant> args) const
{
    return Invoke(member, DISPATCH_METHOD, args, false);
}

void Dispatch::Put(const wchar_t* member, Variant value, std::vector<Variant> args) const
{
    // Reversed by Invoke, the value comes first, where the named DISPID_PROPERTYPUT points.
    args.push_back(std::move(value));
    Invoke(member, DISPATCH_PROPERTYPUT, args, true);
}

Dispatch Dispatch::Object(const wchar_t* member, std::vector<Variant> args) const
{
    Variant v = Get(member, std::move(args));
    const VARIANT& value = v.Value();
    if (value.vt == VT_EMPTY || (value.vt == VT_DISPATCH && !value.pdispVal)) return Dispatch();
    if (value.vt != VT_DISPATCH) {
        VARIANT converted;
        VariantInit(&converted);
        const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_DISPATCH);
        if (FAILED(hr))
            throw AutomationError(Utf8FromWide(member) + ": the answer is not an object: " + AutomationErrorText(hr),
                                  hr);
        return Dispatch(converted.pdispVal);  // the converted copy's reference is ours
    }
    // v releases its own reference when it goes out of scope, so the returned Dispatch needs one
    // of its own.
    value.pdispVal->AddRef();
    return Dispatch(value.pdispVal);
}

}  // namespace driftsort
