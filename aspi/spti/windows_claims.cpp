#include "aspi/spti/windows_claims.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>

namespace aspi::spti {
namespace {

// A function of kernel32 that not every supported version has, looked up by name. GetProcAddress
// returns a generic function pointer; it goes to the exported type through the one type that
// every function pointer converts to without a warning.
template <typename Function>
Function KernelFunction(const char* name) {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  return kernel == nullptr ? nullptr
                           : reinterpret_cast<Function>(
                                 reinterpret_cast<void (*)()>(::GetProcAddress(kernel, name)));
}

// What the system allocated for us with LocalAlloc.
struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;

// Who may open the namespace, and so make names in it: administrators and the system.
constexpr wchar_t kNamespaceAccess[] = L"D:(A;;GA;;;BA)(A;;GA;;;SY)";

// Whether an object's owner is one that only an updater of ours could be: the Administrators
// group (whose members' objects it owns on XP), the system, or this process's own account.
bool UpdatersOwner(PSID owner) {
  if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
      ::IsWellKnownSid(owner, WinLocalSystemSid)) {
    return true;
  }
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  alignas(8) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  const bool same = ::GetTokenInformation(token, TokenUser, user, sizeof(user), &length) &&
                    ::EqualSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, owner);
  ::CloseHandle(token);
  return same;
}

// The account as a person would look it up, with its SID, which is what tells it for certain.
std::wstring AccountName(PSID account) {
  std::wstring sid = L"an account the system does not name";
  wchar_t* text = nullptr;
  if (::ConvertSidToStringSidW(account, &text)) {
    sid = text;
    ::LocalFree(text);
  }
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameLength = 256;
  DWORD domainLength = 256;
  SID_NAME_USE use;
  if (!::LookupAccountSidW(nullptr, account, name, &nameLength, domain, &domainLength, &use)) {
    return sid;
  }
  const std::wstring named = domain[0] == L'\0' ? name : std::wstring(domain) + L"\\" + name;
  return named + L" (" + sid + L")";
}

// A name that exists, opened through `object`: held where an updater of ours may have made it,
// passed over where another account did. An owner that cannot be read is given the benefit:
// passing over an updater's claim could let two updaters write one drive.
ClaimAnswer Existing(HANDLE object, std::wstring name) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                       nullptr, nullptr, nullptr, &descriptor);
  const LocalMemory freed(descriptor);
  if (read != ERROR_SUCCESS || owner == nullptr || UpdatersOwner(owner)) {
    ::CloseHandle(object);
    return {.state = ClaimState::Held, .object = std::move(name)};
  }
  return {.state = ClaimState::NotOurs,
          .handle = object,
          .object = std::move(name),
          .owner = AccountName(owner)};
}

// A new mutex of that name, or the answer about the one that is there.
ClaimAnswer Create(const std::wstring& name) {
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = ::GetLastError();
  if (mutex == nullptr) {
    return {.state = ClaimState::Failed, .object = name, .error = error};
  }
  if (error == ERROR_ALREADY_EXISTS) {
    return Existing(mutex, name);
  }
  return {.state = ClaimState::Made, .handle = mutex, .object = name};
}

}  // namespace

NamespaceFunctions SystemNamespaceFunctions() {
  NamespaceFunctions functions;
  functions.createBoundary =
      KernelFunction<NamespaceFunctions::CreateBoundary>("CreateBoundaryDescriptorW");
  functions.addSid = KernelFunction<NamespaceFunctions::AddSid>("AddSIDToBoundaryDescriptor");
  functions.deleteBoundary =
      KernelFunction<NamespaceFunctions::DeleteBoundary>("DeleteBoundaryDescriptor");
  functions.createNamespace =
      KernelFunction<NamespaceFunctions::CreateNamespace>("CreatePrivateNamespaceW");
  functions.openNamespace =
      KernelFunction<NamespaceFunctions::OpenNamespace>("OpenPrivateNamespaceW");
  return functions;
}

ClaimAnswer SystemClaims::Claim(const std::wstring& name) {
  return functions_.Complete() ? InNamespace(name) : InGlobalNames(name);
}

// Only administrators make names here, so a name that exists is an updater's claim. There is no
// way around the namespace: where it can be neither made nor opened (the process is not
// elevated), no claim is made at all, rather than one any account could have made first.
ClaimAnswer SystemClaims::InNamespace(const std::wstring& name) {
  const std::wstring object = std::wstring(kClaimNamespace) + L"\\" + name;
  DWORD error = 0;
  if (Namespace(error) == nullptr) {
    return {.state = ClaimState::Failed, .object = object, .error = error};
  }
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, object.c_str());
  error = ::GetLastError();
  if (mutex == nullptr) {
    return {.state = error == ERROR_ACCESS_DENIED ? ClaimState::Unopenable : ClaimState::Failed,
            .object = object,
            .error = error};
  }
  if (error == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return {.state = ClaimState::Held, .object = object};
  }
  return {.state = ClaimState::Made, .handle = mutex, .object = object};
}

// In the namespace that every session sees, so that programs of other sessions see the claim
// too; where this account may not make global objects, in the session's own.
ClaimAnswer SystemClaims::InGlobalNames(const std::wstring& name) {
  const std::wstring global = L"Global\\" + name;
  ClaimAnswer answer = Create(global);
  if (answer.state != ClaimState::Failed || answer.error != ERROR_ACCESS_DENIED) {
    return answer;
  }
  // Refused: a name that exists and that this account may not open in full, or no right to
  // make global objects at all. Reading the owner needs the least access there is.
  if (const HANDLE existing = ::OpenMutexW(READ_CONTROL, FALSE, global.c_str());
      existing != nullptr) {
    return Existing(existing, global);
  }
  if (::GetLastError() == ERROR_ACCESS_DENIED) {
    // Not even that: whoever made it shut this account out, and it cannot be told from an
    // updater's claim. Taken as held: it keeps a drive from being updated, never lets two
    // updaters at one.
    return {.state = ClaimState::Unopenable, .object = global, .error = ERROR_ACCESS_DENIED};
  }
  return Create(L"Local\\" + name);
}

HANDLE SystemClaims::Namespace(DWORD& error) {
  if (namespace_ != nullptr) {
    return namespace_;
  }
  HANDLE boundary = functions_.createBoundary(kClaimNamespace, 0);
  if (boundary == nullptr) {
    error = ::GetLastError();
    return nullptr;
  }
  alignas(DWORD) BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(administrators);
  PSECURITY_DESCRIPTOR access = nullptr;
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
      !functions_.addSid(&boundary, administrators) ||
      !::ConvertStringSecurityDescriptorToSecurityDescriptorW(kNamespaceAccess, SDDL_REVISION_1,
                                                              &access, nullptr)) {
    error = ::GetLastError();
    functions_.deleteBoundary(boundary);
    return nullptr;
  }
  const LocalMemory freed(access);
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), access, FALSE};
  // Made by the first updater and opened by the others; one that went between the two calls is
  // made anew.
  for (int attempt = 0; attempt < 2 && namespace_ == nullptr; ++attempt) {
    namespace_ = functions_.createNamespace(&attributes, boundary, kClaimNamespace);
    if (namespace_ != nullptr) {
      break;
    }
    error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      break;
    }
    namespace_ = functions_.openNamespace(boundary, kClaimNamespace);
    if (namespace_ == nullptr) {
      error = ::GetLastError();
    }
  }
  functions_.deleteBoundary(boundary);
  return namespace_;
}

}  // namespace aspi::spti
