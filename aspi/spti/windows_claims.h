// The system's side of a drive's claim: a named mutex that lasts while a handle to it is open.
//
// From Vista on, the names live in a private namespace whose boundary is the Administrators
// group: only a process with that group in its token can make the namespace, and only
// administrators and the system may open it, so no other account can make a name there first
// and keep an updater from a drive. Windows XP has no private namespaces (the functions are
// looked up at run time, and Wine lacks them too); there the names are global, where any
// account that may make global objects can make one first, so an existing name is honoured
// only when an administrator, the system or this account made it (its owner). One whose owner
// cannot be read is honoured too; one this account may not open at all is taken as held.
#pragma once

#include <windows.h>

#include <string>

#include "aspi/spti/device_io.h"

namespace aspi::spti {

// The private namespace functions, as the manager calls them; null where the system lacks them.
struct NamespaceFunctions {
  using CreateBoundary = HANDLE(WINAPI*)(LPCWSTR name, ULONG flags);
  using AddSid = BOOL(WINAPI*)(HANDLE* boundary, PSID required);
  using DeleteBoundary = VOID(WINAPI*)(HANDLE boundary);
  using CreateNamespace = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES attributes, LPVOID boundary,
                                          LPCWSTR alias);
  using OpenNamespace = HANDLE(WINAPI*)(LPVOID boundary, LPCWSTR alias);

  CreateBoundary createBoundary = nullptr;
  AddSid addSid = nullptr;
  DeleteBoundary deleteBoundary = nullptr;
  CreateNamespace createNamespace = nullptr;
  OpenNamespace openNamespace = nullptr;

  // All of them: a system that has only some has no private namespaces to speak of.
  bool Complete() const {
    return createBoundary && addSid && deleteBoundary && createNamespace && openNamespace;
  }
};

// The system's own, from kernel32.
NamespaceFunctions SystemNamespaceFunctions();

// The name of the private namespace and of its boundary.
inline constexpr wchar_t kClaimNamespace[] = L"Brisolt";

class SystemClaims {
 public:
  explicit SystemClaims(const NamespaceFunctions& functions) : functions_(functions) {}
  SystemClaims(const SystemClaims&) = delete;
  SystemClaims& operator=(const SystemClaims&) = delete;

  ClaimAnswer Claim(const std::wstring& name);

 private:
  ClaimAnswer InNamespace(const std::wstring& name);
  ClaimAnswer InGlobalNames(const std::wstring& name);
  // The namespace, made or opened once and never closed: it is found by its name only while a
  // handle to it is open, and a claim in it must be found for as long as this process lives.
  // Null, with the error, where it can be neither made nor opened.
  HANDLE Namespace(DWORD& error);

  NamespaceFunctions functions_;
  HANDLE namespace_ = nullptr;
};

}  // namespace aspi::spti
