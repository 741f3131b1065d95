// Maps every row kind of an entry list onto two macros that the includer defines:
// HOST_ENTRY_NAME(id, Name) for the first row of a name and HOST_ENTRY_ALIAS(id, Name) for a
// second id under a name already listed. Include before the list; HostEntryRowsEnd.h undoes it.

#define HOST_ENTRY_CODE(id, Name, params, args) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_VALUE(id, Name, Type, params, args) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_FLAG(id, Name, params, args) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_VOID(id, Name, params, args) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_CODE_ANY(id, Name) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_VALUE_ANY(id, Name) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_FLAG_ANY(id, Name) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_VOID_ANY(id, Name) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_BOUND(id, Name) HOST_ENTRY_NAME(id, Name)
#define HOST_ENTRY_SPECIAL(id, Name) HOST_ENTRY_NAME(id, Name)
