// DocManBatchCommand: the icon bar's "Docs" button, which runs
// "kxw:docman_activate_online" (the Doc Center, brought forward or opened).
// Made by the icon-bar handler whenever the host builds the bar, and by the
// Doc Center window when it keeps its place on the desktop.
#pragma once

#include "host/hostuilib.h"

class DocManBatchCommand : public KXCommandBatchCommand {
 public:
  // The host's batch command type of the Doc Center's button.
  static constexpr short kCommandType = 112;

  DocManBatchCommand();
  ~DocManBatchCommand() override;

  // Entry 112 of the host's string table 11900, cut to `size` bytes.
  void GetDescription(char* buffer, int size) const override;
  bool IsSupportedOnThisPlatform() const override;
  // The host's icon 10168, no flags, no image index.
  std::int32_t GetIconID() const override;
  std::int32_t GetIconFlags() const override;
  std::int32_t GetImageIndex() const override;
};
