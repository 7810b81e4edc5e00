"""The KxClass_<coclass> description in <stem>.h."""

from .cxx import iid_name, u16_literal


def emit_class_description(loader, lib, cc, w):
    d = cc.description
    for part in d.parts:
        w(f"class {part};  // the part holding an aggregated object")
    for part in (p for p in d.blind_parts if p not in d.parts):
        w(f"class {part};  // the part offered every id by a blind entry")
    if d.dispatch_part:
        w("template <class I> class KxDispatchPart;  // kx/dispatch/dispatch_part.h: IDispatch answered by a dual part")
    w(f"// The description of class {cc.name} (kx/com/class_description.h).")
    w(f"struct KxClass_{cc.name} {{")
    w(f"  static constexpr const char16_t* kName = {u16_literal(cc.name)};")
    w(f"  static constexpr const CLSID* kClsid = &CLSID_{cc.name};")
    w(f"  static const CLSID& Clsid() {{ return CLSID_{cc.name}; }}")
    if d.default:
        w(f"  static const IID& DefaultInterface() {{ return {iid_name(loader, lib, d.default)}; }}")
    else:
        w("  static const IID& DefaultInterface() { static constexpr IID kNone = GUID_NULL; return kNone; }")
    if d.default_source:
        w(f"  static const IID& DefaultSource() {{ return {iid_name(loader, lib, d.default_source)}; }}")
    else:
        w("  static const IID& DefaultSource() { static constexpr IID kNone = GUID_NULL; return kNone; }")
    progid = d.registration[1] if d.registration else None
    w(f"  static constexpr const char16_t* kProgId = {u16_literal(progid)};")
    if d.registration:
        desc, pid, vi, threading, programmable = d.registration
        w(f"  static constexpr KxClassRegistration kRegistration = {{{u16_literal(desc)}, {u16_literal(pid)}, "
          f"{u16_literal(vi)}, {u16_literal(threading)}, {'true' if programmable else 'false'}}};")
        w("  static const KxClassRegistration* Registration() { return &kRegistration; }")
    else:
        w("  static const KxClassRegistration* Registration() { return nullptr; }")
    w(f"  static constexpr bool kCreatable = {'true' if d.creatable else 'false'};")
    w(f"  static constexpr bool kAggregatable = {'true' if d.aggregatable else 'false'};")
    w(f"  static constexpr bool kSingleton = {'true' if d.singleton else 'false'};")
    w(f"  typedef KxMapEntries<{', '.join(d.map)}> Map;")
    w(f"  typedef KxLateBound<{', '.join(d.late_bound)}> LateBound;")
    errors = ", ".join([f"KxErrorInfoMode::{d.error_mode}"] + d.error_list)
    w(f"  typedef KxErrorInfoList<{errors}> ErrorInfo;")
    w("};")
