// A stand-in for Excel's automation server, for the report tests under Wine,
// where Excel is not: a local server of its own process that serves, by
// IDispatch, the members the report calls on a workbook of StandInBook's
// format. It is started by COM with its control folder as argument:
//   mode      lines "hang <member>", "fail <member>", "unknown <member>", "never-start", "linger"
//   pid       written at start
//   calls.log a line per call received: "<object>.<member as named> <how> <arguments>"
#include <windows.h>

#include <oleauto.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StandInBook.h"
#include "StandInClass.h"
#include "common/win32/AnsiText.h"

using namespace driftsort;
using namespace driftsort::test;
namespace fs = std::filesystem;

namespace {

// Set from the first argument before anything is logged, since Record and ReadMode build their
// file paths on it.
fs::path control;
// Lower-case member names, because Invoke and GetIDsOfNames look them up in that form. They carry
// no object kind, so "fail close" refuses close on a Workbook and on Workbooks alike.
std::set<std::wstring> hangOn, failOn, unknownOn;
bool linger = false;
DWORD mainThread = 0;
HWND window = nullptr;
// Counts the living Object instances, from the Application down to each Range. The factory and the
// Book data are not counted, so an open workbook alone does not keep the process alive.
LONG liveObjects = 0;
// Set by Application's quit and read by the destructor of Object. Releasing the last object
// without a quit before it leaves the server running.
bool quitAsked = false;

std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return s;
}

void Record(const std::string& line)
{
    // The stream lives for this one statement, so the line has been handed to the file before a
    // hang begins or the process is terminated. Binary mode keeps the line end a bare "\n".
    std::ofstream(control / "calls.log", std::ios::app | std::ios::binary) << line << "\n";
}

// Gives the log's form of an argument as it arrived, without following references: a type not
// listed here shows as its number, for example "vt10" for a missing optional argument (VT_ERROR).
std::string Describe(const VARIANT& v)
{
    switch (v.vt) {
    case VT_BSTR: return "\"" + Utf8FromWide(v.bstrVal ? v.bstrVal : L"") + "\"";
    case VT_I4: return std::to_string(v.lVal);
    case VT_I2: return std::to_string(v.iVal);
    case VT_R8: {
        char t[40];
        std::snprintf(t, sizeof t, "%.15g", v.dblVal);
        return t;
    }
    case VT_BOOL: return v.boolVal ? "True" : "False";
    case VT_EMPTY: return "Empty";
    case VT_DISPATCH: return "Object";
    case VT_ARRAY | VT_VARIANT: {
        // The starting bounds make a dimension whose bounds cannot be read count as -1 - 0 + 1 =
        // 0. An array of rows 1 to 20 and columns 1 to 6 gives "[20x6]".
        LONG r0 = 0, r1 = -1, c0 = 0, c1 = -1;
        SafeArrayGetLBound(v.parray, 1, &r0);
        SafeArrayGetUBound(v.parray, 1, &r1);
        SafeArrayGetLBound(v.parray, 2, &c0);
        SafeArrayGetUBound(v.parray, 2, &c1);
        return "[" + std::to_string(r1 - r0 + 1) + "x" + std::to_string(c1 - c0 + 1) + "]";
    }
    default: return "vt" + std::to_string(v.vt);
    }
}

// The workbook as the server holds it while it is open.
struct Book {
    fs::path path;
    StandInBook data;
    // Cleared by SetCell, protect and unprotect, set again by a successful save or saveas; the
    // client may also put it directly.
    bool saved = true;
};

// Thrown inside Member and turned into an HRESULT by Invoke. The text reaches the client only with
// DISP_E_EXCEPTION; other codes, such as DISP_E_BADINDEX, speak for themselves.
struct Failure {
    HRESULT hr;
    std::wstring text;
};

// Fills the details that go with DISP_E_EXCEPTION. A client may pass no EXCEPINFO and then gets
// the code alone; otherwise the two strings become the client's to free.
void Fill(EXCEPINFO* info, const std::wstring& text, HRESULT code = 0x800A03EC)
{
    if (!info) return;
    *info = EXCEPINFO{};
    info->bstrSource = SysAllocString(L"Microsoft Excel (stand-in)");
    info->bstrDescription = SysAllocString(text.c_str());
    info->scode = code;
}

// Arguments in the member's own order (DISPPARAMS holds them last to first), the put value apart.
struct Args {
    // Shallow copies of the caller's variants: strings and arrays in them still belong to the
    // caller, so they are not cleared here and must not be kept beyond the call.
    std::vector<VARIANT> positional;
    VARIANT value{};
    bool put = false;
    // Gives null both for an argument beyond the end and for one passed as missing, so members
    // test for an optional argument in one way.
    const VARIANT* At(std::size_t i) const
    {
        if (i >= positional.size()) return nullptr;
        const VARIANT* v = &positional[i];
        // Script-like clients may pass a variant that refers to another variant; the chain is
        // followed to the value itself.
        while (v->vt == (VT_VARIANT | VT_BYREF))
            v = v->pvarVal;
        return v->vt == VT_ERROR ? nullptr : v;  // a missing optional argument
    }
};

// Converts into a local variant, so the caller's argument stays as it was; a text "3" gives 3. A
// missing or unconvertible argument ends the call with a type mismatch. The VT_I4 result owns
// nothing and needs no clearing.
long LongOf(const VARIANT* v)
{
    VARIANT n;
    VariantInit(&n);
    if (!v || FAILED(VariantChangeType(&n, const_cast<VARIANT*>(v), 0, VT_I4))) throw Failure{DISP_E_TYPEMISMATCH, L""};
    return n.lVal;
}

std::wstring TextOf(const VARIANT* v)
{
    VARIANT s;
    VariantInit(&s);
    if (!v || FAILED(VariantChangeType(&s, const_cast<VARIANT*>(v), 0, VT_BSTR)))
        throw Failure{DISP_E_TYPEMISMATCH, L""};
    // A null BSTR is a valid empty string in Automation, but std::wstring cannot be built from a
    // null pointer.
    std::wstring text(s.bstrVal ? s.bstrVal : L"");
    VariantClear(&s);
    return text;
}

bool BoolOf(const VARIANT* v)
{
    VARIANT b;
    VariantInit(&b);
    if (!v || FAILED(VariantChangeType(&b, const_cast<VARIANT*>(v), 0, VT_BOOL)))
        throw Failure{DISP_E_TYPEMISMATCH, L""};
    return b.boolVal != VARIANT_FALSE;
}

// The overloads choose the variant type by the C++ type. A plain int would be ambiguous between
// long and bool, and a wide literal would pick bool, so callers pass exactly long, bool or
// std::wstring. A null result means the client wants no value.
void Return(VARIANT* result, long n)
{
    if (result) result->vt = VT_I4, result->lVal = n;
}
void Return(VARIANT* result, bool b)
{
    if (result) result->vt = VT_BOOL, result->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}
void Return(VARIANT* result, const std::wstring& s)
{
    if (result) result->vt = VT_BSTR, result->bstrVal = SysAllocString(s.c_str());
}

// Carries the COM side for all the objects served: reference count, name lookup, logging, told
// failures and error translation. A derived class gives its kind and member names and does the
// work in Member, which receives the lower-case name.
class Object : public IDispatch {
public:
    // A name's place in the list fixes its DISPID, and the names must be in lower case to match.
    // The kind is kept as a pointer, so it must be a literal or live as long as the object.
    Object(const char* kind, std::vector<std::wstring> members) : kind_(kind), members_(std::move(members))
    {
        InterlockedIncrement(&liveObjects);
    }
    virtual ~Object()
    {
        // The quit message goes to the main thread, whose loop then ends. With "linger" it is not
        // posted, so the process outlives its last reference as a stuck program would.
        if (InterlockedDecrement(&liveObjects) == 0 && quitAsked && !linger)
            PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return ULONG(n);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names match without regard to case, as Excel's do; each one asked is kept as asked.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        // Only names[0], the member, is resolved; further names would be argument names, which are
        // not supported. They keep DISPID_UNKNOWN and make the whole lookup fail.
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        const std::wstring asked = Lower(names[0]);
        for (std::size_t i = 0; i < members_.size() && !unknownOn.count(asked); ++i)
            if (members_[i] == asked) {
                // Ids start at 1 because 0 is DISPID_VALUE, the default member. In Workbooks, open
                // is 1 and item is 2.
                ids[0] = DISPID(i + 1);
                asNamed_[ids[0]] = names[0];
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        Record(std::string(kind_) + "." + Utf8FromWide(names[0]) + " unknown");
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT*) override
    {
        // Starts the result as VT_EMPTY, which is what the client sees from members that return
        // nothing, such as save, and from an empty cell.
        if (result) VariantInit(result);
        // The default member is taken as item, so Workbooks(1) works like Workbooks.Item(1). An id
        // outside the list gives an empty name and is refused before anything is logged.
        const std::wstring member =
            id == DISPID_VALUE ? L"item"
                               : (id >= 1 && std::size_t(id) <= members_.size() ? members_[std::size_t(id - 1)] : L"");
        if (member.empty()) return DISP_E_MEMBERNOTFOUND;
        Args args;
        const UINT named = params ? params->cNamedArgs : 0;
        args.put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        // Runs from the last entry to the first, restoring the written order: Cells(3, 5) arrives
        // as {5, 3} and is stored as 3, 5. Named arguments fill the first cNamedArgs entries; of
        // these only the put value is taken.
        if (params)
            for (UINT i = params->cArgs; i-- > 0;) {
                if (args.put && i < named && params->rgdispidNamedArgs[i] == DISPID_PROPERTYPUT)
                    args.value = params->rgvarg[i];
                else if (i >= named)
                    args.positional.push_back(params->rgvarg[i]);
            }
        std::string line = std::string(kind_) + "." + Utf8FromWide(asNamed_.count(id) ? asNamed_[id] : member) +
                           (args.put ? " put" : " get");
        // Arguments of protect and unprotect are replaced by a fixed text, so the passwords do not
        // reach the log.
        for (const auto& a : args.positional)
            line += " " + (Lower(member) == L"unprotect" || Lower(member) == L"protect" ? "(a password)" : Describe(a));
        if (args.put) line += " = " + Describe(args.value);
        // Logged before the hang and the refusal, so a test can see the very call that hung or was
        // refused.
        Record(line);
        // Blocks the server's one apartment thread, so other calls wait too. It comes before the
        // refusal: a member told both to hang and to fail hangs.
        if (hangOn.count(member)) Sleep(INFINITE);
        if (failOn.count(member)) {
            Fill(info, L"The stand-in was told to refuse " + member + L".");
            return DISP_E_EXCEPTION;
        }
        try {
            return Member(member, args, result, info);
        } catch (const Failure& f) {
            if (f.hr == DISP_E_EXCEPTION) Fill(info, f.text);
            return f.hr;
        }
    }

protected:
    virtual HRESULT Member(const std::wstring& member, const Args& args, VARIANT* result, EXCEPINFO* info) = 0;
    // Takes over the caller's reference: it passes to the client, or is released when no result is
    // wanted. Otherwise the object would stay counted in liveObjects and the process could not end
    // after quit.
    static void ReturnObject(VARIANT* result, IDispatch* object)
    {
        if (result) {
            result->vt = VT_DISPATCH;
            result->pdispVal = object;
        } else if (object) {
            object->Release();
        }
    }

private:
    // The first reference belongs to the code that made the object; ReturnObject hands it on,
    // CreateInstance releases it.
    LONG refs_ = 1;
    const char* kind_;
    std::vector<std::wstring> members_;
    // The spelling last asked for each id, used for the log. Invoke receives just the id, and
    // members_ holds the lower-case form.
    std::map<DISPID, std::wstring> asNamed_;
};

Failure Refused(const std::wstring& text) { return Failure{DISP_E_EXCEPTION, text}; }

// Reads a plain address into row and column, both from 1. Letters count in base 26 with A as 1:
// "AB12" gives column 1 * 26 + 2 = 28 and row 12. Anything else, such as "A0", "12" or "$A$1", is
// refused.
std::pair<int, int> CellAt(const std::wstring& a1)
{
    int column = 0, row = 0;
    std::size_t i = 0;
    while (i < a1.size() && std::iswalpha(a1[i]))
        column = column * 26 + (std::towupper(a1[i++]) - L'A' + 1);
    while (i < a1.size() && std::iswdigit(a1[i]))
        row = row * 10 + (a1[i++] - L'0');
    if (!row || !column || i != a1.size()) throw Refused(L"Method 'Range' of object '_Worksheet' failed");
    return {row, column};
}

// Stores one value as a number or a UTF-8 text; an empty value removes the cell, so the map holds
// no blank entries. Text "12" becomes the number 12, "'12" the text 12, and "12a" stays a text.
void SetCell(Book& book, int row, int column, const VARIANT& value)
{
    book.saved = false;
    if (value.vt == VT_EMPTY) {
        book.data.cells.erase({row, column});
    } else if (value.vt == VT_BSTR) {
        // As Excel takes a value as if typed: a leading quote makes the rest
        // a text, a number's text becomes the number.
        std::wstring text(value.bstrVal ? value.bstrVal : L"");
        const bool quoted = !text.empty() && text.front() == L'\'';
        if (quoted) text.erase(0, 1);
        wchar_t* end = nullptr;
        // wcstod sets end to where the number stops; the text counts as a number only if that is
        // its very end.
        const double number = text.empty() ? 0 : std::wcstod(text.c_str(), &end);
        if (text.empty())
            book.data.cells.erase({row, column});
        else if (!quoted && end && *end == L'\0')
            book.data.cells[{row, column}] = number;
        else
            book.data.cells[{row, column}] = Utf8FromWide(text);
    } else {
        // Integers and other plain types are stored as double, the one number type a cell has.
        VARIANT n;
        VariantInit(&n);
        if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&value), 0, VT_R8)))
            throw Failure{DISP_E_TYPEMISMATCH, L""};
        book.data.cells[{row, column}] = n.dblVal;
    }
}

// A rectangle given by its first cell and its size. Value and value2 behave alike, so Member does
// not look at the name.
class Range final : public Object {
public:
    Range(std::shared_ptr<Book> book, int row, int column, int rows, int columns)
        : Object("Range", {L"value", L"value2"}), book_(std::move(book)), row_(row), column_(column), rows_(rows),
          columns_(columns)
    {
    }

protected:
    HRESULT Member(const std::wstring&, const Args& args, VARIANT* result, EXCEPINFO*) override
    {
        if (!args.put) {
            // Only a single cell is read back.
            const auto it = book_->data.cells.find({row_, column_});
            // An empty cell leaves the result as the VT_EMPTY that Invoke put there.
            if (it == book_->data.cells.end() || !result) return S_OK;
            if (const auto* n = std::get_if<double>(&it->second))
                result->vt = VT_R8, result->dblVal = *n;
            else
                Return(result, WideFromUtf8(std::get<std::string>(it->second)));
            return S_OK;
        }
        // Reached by puts alone: a protected sheet can still be read, and must be unprotected
        // before writing.
        if (book_->data.password) throw Refused(L"The cell or chart you're trying to change is on a protected sheet.");
        const VARIANT& v = args.value;
        if (v.vt == (VT_ARRAY | VT_VARIANT)) {
            LONG r0 = 0, r1 = -1, c0 = 0, c1 = -1;
            if (SafeArrayGetDim(v.parray) != 2) throw Failure{DISP_E_TYPEMISMATCH, L""};
            SafeArrayGetLBound(v.parray, 1, &r0);
            SafeArrayGetUBound(v.parray, 1, &r1);
            SafeArrayGetLBound(v.parray, 2, &c0);
            SafeArrayGetUBound(v.parray, 2, &c1);
            // The array must have exactly the range's size; it is neither cut nor repeated. The
            // check comes before the first cell is written, so a misfit changes nothing.
            if (r1 - r0 + 1 != rows_ || c1 - c0 + 1 != columns_) throw Refused(L"the array does not fit the range");
            for (LONG r = r0; r <= r1; ++r)
                for (LONG c = c0; c <= c1; ++c) {
                    LONG at[2] = {r, c};
                    VARIANT cell;
                    VariantInit(&cell);
                    SafeArrayGetElement(v.parray, at, &cell);
                    // Taking away the lower bounds lets arrays from 0 and from 1 work alike. For a
                    // range starting at B3, element (2, 3) of an array from 1 goes to row 3 + 1 =
                    // 4, column 2 + 2 = 4.
                    SetCell(*book_, row_ + (r - r0), column_ + (c - c0), cell);
                    // SafeArrayGetElement gave a copy with its own string, which has to be freed
                    // for each cell.
                    VariantClear(&cell);
                }
        } else {
            // A single value is written to each cell of the range.
            for (int r = 0; r < rows_; ++r)
                for (int c = 0; c < columns_; ++c)
                    SetCell(*book_, row_ + r, column_ + c, v);
        }
        return S_OK;
    }

private:
    std::shared_ptr<Book> book_;
    int row_, column_, rows_, columns_;
};

class Worksheet final : public Object {
public:
    explicit Worksheet(std::shared_ptr<Book> book)
        : Object("Worksheet", {L"name", L"protectcontents", L"unprotect", L"protect", L"cells", L"range"}),
          book_(std::move(book))
    {
    }

protected:
    HRESULT Member(const std::wstring& member, const Args& args, VARIANT* result, EXCEPINFO*) override
    {
        auto& data = book_->data;
        if (member == L"name") return Return(result, WideFromUtf8(data.sheetName)), S_OK;
        if (member == L"protectcontents") return Return(result, data.password.has_value()), S_OK;
        if (member == L"unprotect") {
            const std::string password = args.At(0) ? Utf8FromWide(TextOf(args.At(0))) : "";
            // A wrong password is refused only while the sheet is protected; without protection
            // the call succeeds with any password.
            if (data.password && *data.password != password)
                throw Refused(
                    L"The password you supplied is not correct. Verify that the CAPS LOCK key is off and "
                    L"make sure you are using the correct capitalization.");
            data.password.reset();
            book_->saved = false;
            return S_OK;
        }
        if (member == L"protect") {
            // Protection is the presence of the optional, not its text, so a call without a
            // password protects the sheet as well.
            data.password = args.At(0) ? Utf8FromWide(TextOf(args.At(0))) : "";
            book_->saved = false;
            return S_OK;
        }
        if (member == L"cells") {
            const int row = int(LongOf(args.At(0))), column = int(LongOf(args.At(1)));
            return ReturnObject(result, new Range(book_, row, column, 1, 1)), S_OK;
        }
        const std::wstring address = TextOf(args.At(0));
        const auto colon = address.find(L':');
        // Without a colon substr takes the whole address, and the single cell is both first and
        // last. "B3:D10" gives {3, 2} and {10, 4}, hence 8 rows and 3 columns.
        const auto first = CellAt(address.substr(0, colon));
        const auto last = colon == std::wstring::npos ? first : CellAt(address.substr(colon + 1));
        return ReturnObject(result, new Range(book_, first.first, first.second, last.first - first.first + 1,
                                              last.second - first.second + 1)),
               S_OK;
    }

private:
    std::shared_ptr<Book> book_;
};

bool Store(Book& book, const fs::path& to) { return WriteStandInBook(to, book.data); }

class Workbook final : public Object {
public:
    explicit Workbook(std::shared_ptr<Book> book)
        : Object("Workbook", {L"worksheets", L"saved", L"save", L"saveas", L"fileformat", L"fullname", L"close"}),
          book_(std::move(book))
    {
    }

protected:
    HRESULT Member(const std::wstring& member, const Args& args, VARIANT* result, EXCEPINFO*) override
    {
        if (member == L"worksheets") {
            // A workbook here has one sheet, reached by the number 1; a sheet name fails as a type
            // mismatch in LongOf.
            if (LongOf(args.At(0)) != 1) throw Failure{DISP_E_BADINDEX, L""};
            return ReturnObject(result, new Worksheet(book_)), S_OK;
        }
        if (member == L"saved") {
            if (args.put)
                book_->saved = BoolOf(&args.value);
            else
                Return(result, book_->saved);
            return S_OK;
        }
        if (member == L"save") {
            if (!Store(*book_, book_->path)) throw Refused(L"Cannot access '" + book_->path.wstring() + L"'.");
            book_->saved = true;
            return S_OK;
        }
        if (member == L"saveas") {
            const fs::path to = TextOf(args.At(0));
            // Set before Store, because the format is written into the file; without the argument
            // the present one stays.
            if (args.At(1)) book_->data.format = LongOf(args.At(1));
            if (!Store(*book_, to)) throw Refused(L"Cannot access '" + to.wstring() + L"'.");
            // The workbook moves to the new file only after it was written, so a refused saveas
            // leaves a later save going to the old path.
            book_->path = to;
            book_->saved = true;
            return S_OK;
        }
        if (member == L"fileformat") return Return(result, book_->data.format), S_OK;
        if (member == L"fullname") return Return(result, book_->path.wstring()), S_OK;
        return S_OK;  // close: the application's list lets it go
    }

private:
    std::shared_ptr<Book> book_;
};

std::shared_ptr<Book> openBook;  // Excel keeps the open workbooks; one is enough here

class Workbooks final : public Object {
public:
    Workbooks() : Object("Workbooks", {L"open", L"item", L"count", L"close"}) {}

protected:
    HRESULT Member(const std::wstring& member, const Args& args, VARIANT* result, EXCEPINFO*) override
    {
        if (member == L"open") {
            const fs::path path = TextOf(args.At(0));
            auto book = std::make_shared<Book>();
            std::string error;
            if (!ReadStandInBook(path, book->data, error))
                throw Refused(L"Excel cannot open the file '" + path.wstring() + L"': " + WideFromUtf8(error));
            book->path = path;
            // Replaces the workbook open before, and only once the new file was read: a refused
            // open leaves the earlier one in place.
            openBook = book;
            return ReturnObject(result, new Workbook(book)), S_OK;
        }
        if (member == L"item") {
            if (!openBook || LongOf(args.At(0)) != 1) throw Failure{DISP_E_BADINDEX, L""};
            return ReturnObject(result, new Workbook(openBook)), S_OK;
        }
        if (member == L"count") return Return(result, long(openBook ? 1 : 0)), S_OK;
        openBook.reset();  // close: unsaved changes go without a question
        return S_OK;
    }
};

class Application final : public Object {
public:
    Application()
        : Object("Application", {L"visible", L"displayalerts", L"automationsecurity", L"workbooks", L"activeworkbook",
                                 L"hwnd", L"quit"})
    {
    }

protected:
    HRESULT Member(const std::wstring& member, const Args& args, VARIANT* result, EXCEPINFO*) override
    {
        if (member == L"visible" || member == L"displayalerts" || member == L"automationsecurity") {
            // Puts are accepted and forgotten; reading any of the three gives True whatever was
            // put.
            if (!args.put) Return(result, true);
            return S_OK;
        }
        if (member == L"workbooks") {
            // Without an argument the client gets the collection; with one, Workbooks(1) may
            // arrive as a single call and gives the workbook directly.
            if (!args.At(0)) return ReturnObject(result, new Workbooks()), S_OK;
            if (!openBook || LongOf(args.At(0)) != 1) throw Failure{DISP_E_BADINDEX, L""};
            return ReturnObject(result, new Workbook(openBook)), S_OK;
        }
        if (member == L"activeworkbook") {
            // With no workbook open the result is a null object, not an error.
            ReturnObject(result, openBook ? new Workbook(openBook) : nullptr);
            return S_OK;
        }
        // Window handles have 32 significant bits, so the cast to long loses nothing in a 64-bit
        // process.
        if (member == L"hwnd") return Return(result, long(LONG_PTR(window))), S_OK;
        quitAsked = true;  // quit: the process ends once the last reference is gone
        return S_OK;
    }
};

// Lives as a static in wWinMain, so its counts are constants, nothing is deleted, and
// QueryInterface need not add a reference.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        Record("Application created");
        auto* app = new Application();
        const HRESULT hr = app->QueryInterface(iid, out);
        // The new object starts with one reference and QueryInterface adds the client's. This
        // drops the first, leaving 1, or destroys the object if the interface was refused.
        app->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Takes the file word by word, so the told member must be a single word; unknown words are passed
// over.
void ReadMode()
{
    std::ifstream in(control / "mode");
    std::string word, member;
    while (in >> word) {
        if (word == "hang" && in >> member) hangOn.insert(Lower(WideFromUtf8(member)));
        if (word == "fail" && in >> member) failOn.insert(Lower(WideFromUtf8(member)));
        if (word == "unknown" && in >> member) unknownOn.insert(Lower(WideFromUtf8(member)));
        if (word == "linger") linger = true;
        if (word == "never-start") {
            Record("never starts");
            // Stops before the class is registered, so the client's creation of the object waits
            // for a server that does not come.
            Sleep(INFINITE);
        }
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) return 2;
    // COM may add its own switch to the registered command line, but after the folder, which stays
    // argument 1.
    control = argv[1];
    mainThread = GetCurrentThreadId();
    // Written before the mode is read, so a test can find and end even a server told never to
    // start.
    std::ofstream(control / "pid") << GetCurrentProcessId();
    ReadMode();
    // In a single-threaded apartment calls arrive through the message loop below, on this thread.
    // That is why the globals need no lock.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Its window names its process, as Excel's Application.Hwnd does; no display is needed for it.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"XLMAIN";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"XLMAIN", L"Excel stand-in", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    static Factory factory;
    DWORD cookie = 0;
    // Single use: this process serves one creation, and the next one starts a process of its own.
    if (FAILED(CoRegisterClassObject(StandInClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie))) return 3;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Written only after the loop has ended, so the log tells an orderly end from a terminated
    // process.
    Record("ended");
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return 0;
}
