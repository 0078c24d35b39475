/*
 * Shows the mini Doc Center in a bridge container and keeps the handle of the open form in a
 * static member. OnCreate stores the handle, Close uses it, and Display clears it once Create has
 * returned.
 */
#include "paperdeck/minidoccenterform.h"

#include <memory>

#include "ui/featuresbridge.h"

namespace {

constexpr char kTitle[] = "Select Doc Center Documents";
constexpr std::int32_t kWidth = 1000;
constexpr std::int32_t kHeight = 400;

}  // namespace

FormWinTag* MiniDocCenterForm::openHFormWin = nullptr;

MiniDocCenterForm::MiniDocCenterForm() = default;

MiniDocCenterForm::~MiniDocCenterForm() {
  openHFormWin = nullptr;
}

void MiniDocCenterForm::Display() {
  auto window = std::make_unique<MiniDocCenterForm>();
  window->Create(featuresbridge::kLibrary, featuresbridge::kLaunchMiniDocCenter, featuresbridge::kMiniDocCenterFormId,
                 kTitle, kWidth, kHeight, true);
  openHFormWin = nullptr;
  window.reset();
}

void MiniDocCenterForm::Close() {
  // Does nothing when no form is open.
  if (openHFormWin != nullptr) FormWinClose(openHFormWin, 3, 0);
}

std::int32_t MiniDocCenterForm::OnCreate(FormWinTag* form, std::int32_t value) {
  // Stored before the base class does its part, so Close can already find the form during that
  // work.
  openHFormWin = form;
  return WPFContainerFormShared::OnCreate(form, value);
}
