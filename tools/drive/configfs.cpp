/*
 * Builds one drive's configfs paths from its adapter and target numbers, and makes or removes the
 * objects under them. These are a user backstore under the HBA user_<adapter>, and a loopback port
 * per adapter with a target portal group per target and LUN 0 in it. Adding makes each directory
 * in turn, chained with && so that the first failure stops with its reason. Removal goes in the
 * opposite order and ignores every error.
 */
#include "tools/drive/configfs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/drive/attribute.h"

namespace drive_server {
namespace {

std::string Name(DriveAddress a) {
  return "vyk-" + std::to_string(a.adapter) + "-" + std::to_string(a.target);
}

std::string Hex2(unsigned value) {
  char text[8];
  // Masked to one byte, so the text is two hex digits: adapter 3 gives "03", and 0x1A3 gives "a3".
  std::snprintf(text, sizeof text, "%02x", value & 0xFFu);
  return text;
}

}  // namespace

std::string TargetConfig::UioNameEnding(DriveAddress a) {
  return "/" + Name(a) + "/brisolt-" + std::to_string(a.adapter) + "-" + std::to_string(a.target);
}

std::string TargetConfig::Hba(DriveAddress a) const {
  return root_ + "/core/user_" + std::to_string(a.adapter);
}

std::string TargetConfig::Backstore(DriveAddress a) const {
  return Hba(a) + "/" + Name(a);
}

std::string TargetConfig::Port(DriveAddress a) const {
  return root_ + "/loopback/naa.5001405b000000" + Hex2(a.adapter);
}

std::string TargetConfig::Group(DriveAddress a) const {
  return Port(a) + "/tpgt_" + std::to_string(a.target);
}

bool TargetConfig::AddBackstore(DriveAddress a, std::string& error) const {
  // Strips the leading '/', the name and the '/' after it. For adapter 1, target 2, the ending
  // "/vyk-1-2/brisolt-1-2" leaves "brisolt-1-2", which goes to the control attribute as
  // dev_config.
  const std::string config = UioNameEnding(a).substr(Name(a).size() + 2);
  return MakeDirectory(Hba(a), error) && MakeDirectory(Backstore(a), error) &&
         WriteAttribute(Backstore(a) + "/control", "dev_config=" + config, error) &&
         WriteAttribute(Backstore(a) + "/enable", "1", error);
}

std::string TargetConfig::Lun(DriveAddress a) const {
  return Group(a) + "/lun/lun_0";
}

bool TargetConfig::AddLun(DriveAddress a, std::string& error) const {
  // Adapter 1, target 2 gives the initiator name "naa.5001405c00000102".
  const std::string initiator = "naa.5001405c0000" + Hex2(a.adapter) + Hex2(a.target);
  // Making the fabric's directory is what registers the loopback fabric, if nothing has yet.
  return MakeDirectory(root_ + "/loopback", error) && MakeDirectory(Port(a), error) &&
         MakeDirectory(Group(a), error) && MakeDirectory(Lun(a), error) &&
         WriteAttribute(Group(a) + "/nexus", initiator, error) && LinkLun(a, error);
}

// Linking the backstore into the LUN is what makes the kernel probe the drive.
bool TargetConfig::LinkLun(DriveAddress a, std::string& error) const {
  const std::string lun = Lun(a);
  if (!MakeDirectory(lun, error)) {
    return false;
  }
  // EEXIST counts as linked, so a second call on a linked LUN still succeeds.
  if (::symlink(Backstore(a).c_str(), (lun + "/" + Name(a)).c_str()) != 0 && errno != EEXIST) {
    error = lun + ": the backstore cannot be linked: " + std::strerror(errno);
    return false;
  }
  return true;
}

// The link goes first because rmdir removes only an empty directory.
void TargetConfig::UnlinkLun(DriveAddress a) const {
  ::unlink((Lun(a) + "/" + Name(a)).c_str());
  ::rmdir(Lun(a).c_str());
}

void TargetConfig::RemoveLun(DriveAddress a) const {
  UnlinkLun(a);
  // Removing the group ends its nexus; the port goes once its last group has.
  ::rmdir(Group(a).c_str());
  ::rmdir(Port(a).c_str());
}

// The backstore first, then its HBA, in the reverse of the order AddBackstore made them.
void TargetConfig::RemoveBackstore(DriveAddress a) const {
  ::rmdir(Backstore(a).c_str());
  ::rmdir(Hba(a).c_str());
}

}  // namespace drive_server
