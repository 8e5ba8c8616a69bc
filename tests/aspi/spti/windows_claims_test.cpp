// The system's side of a drive's claim, on the system's own objects. Wine has no private
// namespaces, so there the names are global and an existing name's owner decides: one made by an
// administrator, the system or this account is held; one made by another account is passed over
// and names that account; one this account may not open at all is taken as held. Where the
// system has private namespaces (their functions are the test's own here), the claim is made in
// the namespace and nowhere else.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "aspi/spti/device_io.h"
#include "aspi/spti/windows_claims.h"

namespace {

using aspi::spti::ClaimAnswer;
using aspi::spti::ClaimState;
using aspi::spti::NamespaceFunctions;
using aspi::spti::SystemClaims;

std::wstring TestName(const std::wstring& what) {
  return L"BrisoltClaimTest-" + what + L"-" + std::to_wstring(::GetCurrentProcessId());
}

// This process's account, as a SID's text.
std::wstring ThisAccount() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(8) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  std::wstring text;
  wchar_t* sid = nullptr;
  if (::GetTokenInformation(token, TokenUser, user, sizeof(user), &length) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid)) {
    text = sid;
    ::LocalFree(sid);
  }
  ::CloseHandle(token);
  return text;
}

// A mutex of that name made with a security descriptor in its text form, as another program
// would make it.
HANDLE MadeWith(const std::wstring& name, const std::wstring& descriptor) {
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1,
                                                              &security, nullptr)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), security, FALSE};
  const HANDLE mutex = ::CreateMutexW(&attributes, FALSE, name.c_str());
  ::LocalFree(security);
  return mutex;
}

// Whether the name exists, whether or not this account may open it.
bool Exists(const std::wstring& name) {
  const HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (mutex == nullptr) {
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  }
  ::CloseHandle(mutex);
  return true;
}

// Within one process as between two, the name is what counts.
TEST(WindowsClaims, ASecondClaimOfAHeldNameIsRefusedUntilTheFirstGoes) {
  aspi::spti::DeviceIo& io = aspi::spti::WindowsDeviceIo();
  const std::wstring name = TestName(L"held");
  const ClaimAnswer first = io.Claim(name);
  ASSERT_EQ(first.state, ClaimState::Made) << first.error;
  const ClaimAnswer second = io.Claim(name);
  EXPECT_EQ(second.state, ClaimState::Held);
  EXPECT_EQ(second.handle, nullptr);
  io.Close(first.handle);
  const ClaimAnswer third = io.Claim(name);
  EXPECT_EQ(third.state, ClaimState::Made);
  io.Close(third.handle);
}

// A name that exists, by who made it and whom it lets open it.
TEST(WindowsClaims, AnExistingNameCountsByWhoMadeIt) {
  struct Case {
    const wchar_t* name;
    std::wstring owner;
    const wchar_t* access;  // who may open it
    ClaimState state;
  };
  const std::wstring other = L"S-1-5-21-1-2-3-1001";
  const Case cases[] = {
      {L"administrators", L"BA", L"D:(A;;GA;;;WD)", ClaimState::Held},
      {L"system", L"SY", L"D:(A;;GA;;;WD)", ClaimState::Held},
      {L"this-account", ThisAccount(), L"D:(A;;GA;;;WD)", ClaimState::Held},
      {L"another-account", other, L"D:(A;;GA;;;WD)", ClaimState::NotOurs},
      {L"another-account-read-only", other, L"D:(A;;RC;;;WD)", ClaimState::NotOurs},
      {L"another-account-shutting-out", other, L"D:", ClaimState::Unopenable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
    ASSERT_FALSE(c.owner.empty());
    const std::wstring name = TestName(c.name);
    const HANDLE made = MadeWith(L"Global\\" + name, L"O:" + c.owner + c.access);
    ASSERT_NE(made, nullptr) << ::GetLastError();

    SystemClaims claims{NamespaceFunctions{}};
    const ClaimAnswer answer = claims.Claim(name);
    EXPECT_EQ(answer.state, c.state);
    EXPECT_EQ(answer.object, L"Global\\" + name);
    if (c.state == ClaimState::NotOurs) {
      EXPECT_NE(answer.owner.find(other), std::wstring::npos);
      // Held open: the name lasts as long as this program's claim.
      ASSERT_NE(answer.handle, nullptr);
      ::CloseHandle(made);
      EXPECT_TRUE(Exists(L"Global\\" + name));
      ::CloseHandle(answer.handle);
    } else {
      EXPECT_EQ(answer.handle, nullptr);
      ::CloseHandle(made);
    }
  }
}

// What the namespace functions below were asked and answer.
struct Namespaces {
  int boundaries = 0;           // made and not yet deleted
  int sids = 0;                 // added to the last boundary
  bool administrators = false;  // the last SID added is the Administrators group's
  bool openedByAdministratorsOnly = false;
  int made = 0;
  int opened = 0;
  bool opens = false;  // whether opening an existing namespace succeeds
  HANDLE handle = nullptr;
} namespaces;

int boundary;  // what the boundary's handle points to

HANDLE WINAPI CreateBoundary(LPCWSTR, ULONG) {
  ++namespaces.boundaries;
  namespaces.sids = 0;
  return &boundary;
}

BOOL WINAPI AddSid(HANDLE* handle, PSID sid) {
  ++namespaces.sids;
  namespaces.administrators =
      *handle == &boundary && ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
  return TRUE;
}

VOID WINAPI DeleteBoundary(HANDLE) {
  --namespaces.boundaries;
}

// Whether every entry of the access list lets in administrators or the system, and no one else.
bool AdministratorsAndSystemOnly(LPSECURITY_ATTRIBUTES attributes) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  if (attributes == nullptr ||
      !::GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &list, &defaulted) ||
      !present || list == nullptr || list->AceCount == 0) {
    return false;
  }
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(list, i, &entry)) {
      return false;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = &allowed->SidStart;
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
        !(::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
          ::IsWellKnownSid(sid, WinLocalSystemSid))) {
      return false;
    }
  }
  return true;
}

HANDLE WINAPI CreateNamespace(LPSECURITY_ATTRIBUTES attributes, LPVOID, LPCWSTR) {
  ++namespaces.made;
  namespaces.openedByAdministratorsOnly = AdministratorsAndSystemOnly(attributes);
  ::SetLastError(ERROR_ALREADY_EXISTS);  // another updater made it
  return nullptr;
}

HANDLE WINAPI OpenNamespace(LPVOID, LPCWSTR) {
  ++namespaces.opened;
  if (!namespaces.opens) {
    ::SetLastError(ERROR_ACCESS_DENIED);  // as for a process that is not elevated
    return nullptr;
  }
  return namespaces.handle;
}

TEST(WindowsClaims, WhereTheSystemHasPrivateNamespacesTheClaimIsMadeInOneAndNowhereElse) {
  NamespaceFunctions functions;
  functions.createBoundary = &CreateBoundary;
  functions.addSid = &AddSid;
  functions.deleteBoundary = &DeleteBoundary;
  functions.createNamespace = &CreateNamespace;
  functions.openNamespace = &OpenNamespace;
  namespaces.handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SystemClaims claims(functions);
  const std::wstring name = TestName(L"namespace");

  // Neither made nor opened: no claim, and none among the global names either.
  const ClaimAnswer refused = claims.Claim(name);
  EXPECT_EQ(refused.state, ClaimState::Failed);
  EXPECT_EQ(refused.error, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(namespaces.sids, 1);
  EXPECT_TRUE(namespaces.administrators);
  EXPECT_TRUE(namespaces.openedByAdministratorsOnly);
  EXPECT_EQ(namespaces.boundaries, 0);  // each boundary deleted once used
  EXPECT_FALSE(Exists(L"Global\\" + name));
  EXPECT_FALSE(Exists(L"Local\\" + name));

  // Another updater's namespace, opened once for every claim after.
  namespaces.opens = true;
  const int opened = namespaces.opened;
  for (int i = 0; i < 2; ++i) {
    const ClaimAnswer answer = claims.Claim(name);
    EXPECT_EQ(answer.object, std::wstring(aspi::spti::kClaimNamespace) + L"\\" + name);
    if (answer.handle != nullptr) {
      ::CloseHandle(answer.handle);
    }
  }
  EXPECT_EQ(namespaces.opened, opened + 1);
  EXPECT_FALSE(Exists(L"Global\\" + name));
  EXPECT_FALSE(Exists(L"Local\\" + name));
}

}  // namespace
