// Maps the rows of an entry list onto wrapper declarations. The includer defines
// HOST_ENTRY_LOOKUP(id, failure): an expression answering the entry's address, or null and the
// failure code through `failure` (which may be null). Typed wrappers are declared here and
// defined with HostEntryDefinitions.h; the others are templates that pass their arguments
// through unchanged. HostEntryRowsEnd.h undoes the mapping.

#define HOST_ENTRY_CODE(id, Name, params, args) SInt32 Name params;
#define HOST_ENTRY_VALUE(id, Name, Type, params, args) Type Name params;
#define HOST_ENTRY_FLAG(id, Name, params, args) UInt8 Name params;
#define HOST_ENTRY_VOID(id, Name, params, args) void Name params;
#define HOST_ENTRY_CODE_ANY(id, Name)                                                                        \
    template <typename... A> SInt32 Name(A... args)                                                          \
    {                                                                                                        \
        SInt16 failure = 0;                                                                                  \
        void* entry = HOST_ENTRY_LOOKUP(id, &failure);                                                       \
        return HostEntryCall::Code(entry, failure, args...);                                                 \
    }
#define HOST_ENTRY_VALUE_ANY(id, Name)                                                                       \
    template <typename... A> std::intptr_t Name(A... args)                                                   \
    {                                                                                                        \
        return HostEntryCall::Value<std::intptr_t>(HOST_ENTRY_LOOKUP(id, nullptr), args...);                 \
    }
#define HOST_ENTRY_FLAG_ANY(id, Name)                                                                        \
    template <typename... A> UInt8 Name(A... args)                                                           \
    {                                                                                                        \
        return HostEntryCall::Flag(HOST_ENTRY_LOOKUP(id, nullptr), args...);                                 \
    }
#define HOST_ENTRY_VOID_ANY(id, Name)                                                                        \
    template <typename... A> void Name(A... args)                                                            \
    {                                                                                                        \
        HostEntryCall::Void(HOST_ENTRY_LOOKUP(id, nullptr), args...);                                        \
    }
#define HOST_ENTRY_BOUND(id, Name)
#define HOST_ENTRY_SPECIAL(id, Name)
#define HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_ALIAS(id, Name)
