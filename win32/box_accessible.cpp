/*
 * Gives a native text box a name and a description for assistive technology. nameBox puts both
 * into one heap record, which the window subclass owns and a window property makes findable again.
 * When a client asks for the box's accessible object, boxProcedure wraps the system's object in a
 * NamedBox that answers from a copy of that record, while annotate hands the same texts to the
 * system as annotations. describeBox replaces the description later and has no effect on a box
 * that nameBox has not set up. announce works apart from the record and raises a UI Automation
 * notification.
 */
#include "win32/box_accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <new>
#include <utility>

namespace orvella::win32 {
namespace {

// Together with boxProcedure this number identifies the subclass, so setting and removing it must
// use the same value.
constexpr UINT_PTR kSubclassId = 0x4f41;  // "OA"
// The box's names, also as a window property: MinGW's comctl32 has no GetWindowSubclass.
constexpr wchar_t kNamesProperty[] = L"OrvellaBoxNames";

// __uuidof(IAccessible) throughout, not IID_IAccessible: MinGW's oleacc import library links
// that name to a code stub of oleacc.dll, not to the GUID. The annotation GUIDs come from
// libuuid, which holds them as data.

struct BoxNames {
    std::wstring name;
    std::wstring description;
    // When true, NamedBox itself answers the value and the role of the box instead of asking the
    // system's object.
    bool ownTextBox = false;
};

// An empty text gives a null string and S_FALSE, the COM way of saying that there is no such
// property. Otherwise the caller owns the returned BSTR and frees it.
HRESULT giveString(const std::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (text.empty())
        return S_FALSE;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Tells a question about the box itself from one about a child element; the overrides below answer
// the former and pass the latter on.
bool isSelf(const VARIANT& child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// COM objects end through Release(), never through a pointer to their interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// The system's object for the box, with everything but the name and the description passed on.
class NamedBox final : public IAccessible {
public:
    // Takes over the caller's reference to `inner` without an AddRef; the destructor gives it
    // back. The names are copied because a client may hold this object longer than the box, and
    // with it the record, exists. A later describeBox therefore shows in the objects made after
    // it, not in this one.
    NamedBox(IAccessible* inner, const BoxNames& names, HWND box) : m_inner(inner), m_names(names), m_box(box)
    {
    }
    // A copy would release m_inner a second time.
    NamedBox(const NamedBox&) = delete;
    NamedBox& operator=(const NamedBox&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (!out)
            return E_POINTER;
        // These three must give the wrapper: passed on to the inner object, they would hand the
        // client an interface without the box's own name and description.
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) ||
            IsEqualIID(id, __uuidof(IAccessible))) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner->QueryInterface(id, out);  // IEnumVARIANT, IOleWindow: the system's
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_count)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result of the decrement is kept in a local, since m_count may be changed by another
        // thread and is gone after the delete.
        const LONG left = InterlockedDecrement(&m_count);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        return m_inner->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override
    {
        return m_inner->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override
    {
        return m_inner->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* badArgument) override
    {
        return m_inner->Invoke(member, id, locale, flags, params, result, exception, badArgument);
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        return isSelf(child) ? giveString(m_names.name, name) : m_inner->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        return isSelf(child) ? giveString(m_names.description, description)
                             : m_inner->get_accDescription(child, description);
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        return m_inner->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override
    {
        return m_inner->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override
    {
        return m_inner->get_accChild(child, out);
    }
    // For an own text box the value is the window text at the moment of the call, so nothing has
    // to be kept in step as the text changes.
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        if (!isSelf(child) || !m_names.ownTextBox)
            return m_inner->get_accValue(child, value);
        if (!value)
            return E_POINTER;
        // SysAllocStringLen adds room for a terminator, and GetWindowTextW counts it in its limit:
        // the text "14.25" has length 5, gets a string of 5 plus the terminator and is read with a
        // limit of 6. An empty box gives an allocated empty string and S_OK, unlike giveString.
        const int length = GetWindowTextLengthW(m_box);
        *value = SysAllocStringLen(nullptr, static_cast<UINT>(length));
        if (!*value)
            return E_OUTOFMEMORY;
        GetWindowTextW(m_box, *value, length + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (!isSelf(child) || !m_names.ownTextBox)
            return m_inner->get_accRole(child, role);
        if (!role)
            return E_POINTER;
        VariantInit(role);
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_TEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return m_inner->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override
    {
        return m_inner->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override
    {
        return m_inner->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return m_inner->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return m_inner->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override
    {
        return m_inner->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return m_inner->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override
    {
        return m_inner->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override
    {
        return m_inner->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override
    {
        return m_inner->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override
    {
        return m_inner->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return m_inner->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override
    {
        return m_inner->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return m_inner->put_accValue(child, value);
    }

private:
    // Private, so that the object can be neither deleted from outside nor placed on the stack;
    // Release is the way to end it.
    ~NamedBox() { m_inner->Release(); }

    // Starts at 1 for the creator, boxProcedure, which gives that reference up once the object has
    // been handed over.
    LONG m_count = 1;
    IAccessible* m_inner;
    BoxNames m_names;
    HWND m_box;
};
#pragma GCC diagnostic pop

// Real Windows' UI Automation also reads annotations: the same name and description set as
// properties of the box. Wine 8 answers E_NOTIMPL, and WM_GETOBJECT alone serves there.
void annotate(HWND box, const BoxNames* names)
{
    IAccPropServices* services = nullptr;
    // Needs COM initialised on the calling thread. Failure is passed over silently, since the
    // names still reach clients through boxProcedure.
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&services))))
        return;
    const auto self = static_cast<DWORD>(OBJID_CLIENT);
    if (names) {
        if (!names->name.empty())
            services->SetHwndPropStr(box, self, CHILDID_SELF, PROPID_ACC_NAME, names->name.c_str());
        // An empty description has to be cleared explicitly, because describeBox may be replacing
        // an earlier text with nothing; skipping it would leave the old annotation in force.
        if (!names->description.empty()) {
            services->SetHwndPropStr(box, self, CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                                     names->description.c_str());
        } else {
            const MSAAPROPID description[] = {PROPID_ACC_DESCRIPTION};
            services->ClearHwndProps(box, self, CHILDID_SELF, description, 1);
        }
    } else {
        const MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
        services->ClearHwndProps(box, self, CHILDID_SELF, properties, 2);
    }
    services->Release();
}

// `data` is the record that nameBox allocated; it stays valid up to WM_NCDESTROY, where it is
// deleted.
LRESULT CALLBACK boxProcedure(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data)
{
    auto* names = reinterpret_cast<BoxNames*>(data);
    // The cast keeps the low 32 bits, so that OBJID_CLIENT, which is -4, matches whether or not
    // the 64-bit parameter arrives sign-extended.
    if (message == WM_GETOBJECT && static_cast<LONG>(l) == OBJID_CLIENT) {
        IAccessible* standard = nullptr;
        if (SUCCEEDED(CreateStdAccessibleObject(box, OBJID_CLIENT, __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&standard)))) {
            auto* named = new (std::nothrow) NamedBox(standard, *names, box);
            // No wrapper took over the reference to `standard`, so it is released here and the box
            // answers as it would without a name.
            if (!named) {
                standard->Release();
                return DefSubclassProc(box, message, w, l);
            }
            // LresultFromObject takes the references it needs for the client, so the creator's own
            // is dropped right after it, also when the call failed.
            const LRESULT result = LresultFromObject(__uuidof(IAccessible), w, named);
            named->Release();
            return result;
        }
    } else if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a window gets. The subclass and the property, both of
        // which hold the pointer, go before the record is deleted; the message then still travels
        // on to the box's own procedure.
        RemoveWindowSubclass(box, boxProcedure, kSubclassId);
        RemovePropW(box, kNamesProperty);
        annotate(box, nullptr);
        delete names;
    }
    return DefSubclassProc(box, message, w, l);
}

// UI Automation's notification: the values of NotificationKind_ActionCompleted and
// NotificationProcessing_ImportantMostRecent, which MinGW's headers lack.
constexpr int kActionCompleted = 2;
constexpr int kImportantMostRecent = 1;

// The two functions of uiautomationcore.dll, looked up once: a program that imported them could
// not start on a system without them.
struct Notifications {
    using HostProvider = HRESULT(WINAPI*)(HWND, IUnknown**);
    using Raise = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);
    // Both stay null where the library or the function is missing, and announce tests for that.
    HostProvider hostProvider = nullptr;
    Raise raise = nullptr;
};

template <typename Function>
Function lookUp(HMODULE module, const char* name)
{
    // Through the generic function type, which any function pointer may be cast from and to.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const Notifications& notifications()
{
    // The static runs the search once, on first use, and keeps a failed result too. The library is
    // never unloaded, because the pointers into it are kept as long as the program runs.
    static const Notifications found = [] {
        Notifications functions;
        if (HMODULE core = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            functions.hostProvider = lookUp<Notifications::HostProvider>(core, "UiaHostProviderFromHwnd");
            functions.raise = lookUp<Notifications::Raise>(core, "UiaRaiseNotificationEvent");
        }
        return functions;
    }();
    return found;
}

}  // namespace

void nameBox(HWND box, std::wstring name, std::wstring description, bool ownTextBox)
{
    auto* names = new BoxNames{std::move(name), std::move(description), ownTextBox};
    // Once this succeeds the record belongs to the subclass; until then it is deleted here, and
    // the box keeps its standard accessibility.
    if (!SetWindowSubclass(box, boxProcedure, kSubclassId, reinterpret_cast<DWORD_PTR>(names))) {
        delete names;
        return;
    }
    SetPropW(box, kNamesProperty, names);
    annotate(box, names);
}

// A changed description is stored, annotated and signalled. An unchanged one is signalled only
// with `tellAgain`: two pastes that both give "decoded" would otherwise be heard once.
void describeBox(HWND box, std::wstring description, bool tellAgain)
{
    auto* names = static_cast<BoxNames*>(GetPropW(box, kNamesProperty));
    if (!names)
        return;
    if (names->description != description) {
        // Stored before the event below, since a client may answer the event by asking for the
        // description at once.
        names->description = std::move(description);
        annotate(box, names);
    } else if (!tellAgain) {
        return;
    }
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, box, OBJID_CLIENT, CHILDID_SELF);
}

// Returns true only if the notification was raised; false covers an empty text, a system without
// the functions and any failure on the way, so that the caller can choose another route.
bool announce(HWND box, const std::wstring& text)
{
    const Notifications& uia = notifications();
    if (!uia.hostProvider || !uia.raise || text.empty())
        return false;
    IUnknown* provider = nullptr;
    if (FAILED(uia.hostProvider(box, &provider)) || !provider)
        return false;
    BSTR said = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    BSTR activity = SysAllocString(L"orvella-beacon-paste");
    // If either string could not be allocated nothing is raised; SysFreeString accepts the null
    // one, so one clean-up serves both cases.
    const HRESULT raised = said && activity
                               ? uia.raise(provider, kActionCompleted, kImportantMostRecent, said, activity)
                               : E_OUTOFMEMORY;
    SysFreeString(said);
    SysFreeString(activity);
    provider->Release();
    return SUCCEEDED(raised);
}

}  // namespace orvella::win32
