// Maps the rows of an entry list onto the definitions of the typed wrappers that
// HostEntryDeclarations.h declared (the same HOST_ENTRY_LOOKUP). HostEntryRowsEnd.h undoes it.

#define HOST_ENTRY_CODE(id, Name, params, args)                                                              \
    SInt32 Name params                                                                                       \
    {                                                                                                        \
        SInt16 failure = 0;                                                                                  \
        void* entry = HOST_ENTRY_LOOKUP(id, &failure);                                                       \
        return entry == nullptr ? failure                                                                    \
                                : static_cast<SInt32>(reinterpret_cast<SInt16(*) params>(entry) args);       \
    }
// The row's `params` is used twice, as the wrapper's own parameter list and inside the function
// pointer type, so both must match the library's real signature; `args` brings its own
// parentheses. A row with Type SInt32, params (SInt32 index) and args (index) casts the entry to
// SInt32(*)(SInt32 index) and calls it with (index). `Type{}` gives 0 for a number and null for a
// pointer.
#define HOST_ENTRY_VALUE(id, Name, Type, params, args)                                                       \
    Type Name params                                                                                         \
    {                                                                                                        \
        void* entry = HOST_ENTRY_LOOKUP(id, nullptr);                                                        \
        return entry == nullptr ? Type{} : reinterpret_cast<Type(*) params>(entry) args;                     \
    }
// The lookup runs on each call and no address is kept here. Its failure code is dropped, so an
// unresolved entry looks the same to the caller as a real answer of 0.
#define HOST_ENTRY_FLAG(id, Name, params, args)                                                              \
    UInt8 Name params                                                                                        \
    {                                                                                                        \
        void* entry = HOST_ENTRY_LOOKUP(id, nullptr);                                                        \
        return entry == nullptr ? UInt8{0} : reinterpret_cast<UInt8(*) params>(entry) args;                  \
    }
// With no result to return, a failed lookup leaves no trace: the call is simply skipped.
#define HOST_ENTRY_VOID(id, Name, params, args)                                                              \
    void Name params                                                                                         \
    {                                                                                                        \
        if (void* entry = HOST_ENTRY_LOOKUP(id, nullptr))                                                    \
        {                                                                                                    \
            reinterpret_cast<void(*) params>(entry) args;                                                    \
        }                                                                                                    \
    }
// The four _ANY kinds are empty because HostEntryDeclarations.h already gave their templates a
// body; a second one here would be a redefinition.
#define HOST_ENTRY_CODE_ANY(id, Name)
#define HOST_ENTRY_VALUE_ANY(id, Name)
#define HOST_ENTRY_FLAG_ANY(id, Name)
#define HOST_ENTRY_VOID_ANY(id, Name)
// These kinds get no wrapper from either header. They still need an empty mapping, since a row
// without one would stay in the source as text and fail to compile.
#define HOST_ENTRY_BOUND(id, Name)
#define HOST_ENTRY_SPECIAL(id, Name)
#define HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_ALIAS(id, Name)
