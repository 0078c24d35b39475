// The values the attachment lists and their owners pass about the documents
// of an object: whether it has any, and where new documents are kept.
#pragma once

#include <cstdint>

// Whether the object a list belongs to has attachments.
enum AttachmentsExistType : std::int32_t {
  kAttachmentsNone = 0,
  kAttachmentsExist = 1,
  kAttachmentsNotDetermined = 2,
};

// Where a new attachment is kept.
enum NewAttachmentLocationType : std::int32_t {
  kNewAttachmentOnline = 0,
  kNewAttachmentLocal = 1,
  kNewAttachmentOnlineAndLocal = 2,
};
