// TFileTransferThread: the worker of a call that moves a file. An upload posts the request record
// followed by the file's bytes in one body ("X-KX-Content-Length" gives the record's size, and
// "X-KX-ID" signs the record alone); a download receives the answer record followed by the file,
// plain or cut into chunks with 4-byte big-endian lengths, and writes the file part to the file.
//
// One send, no retry. An upload of a file that cannot be opened fails before anything is sent. A
// download goes to a temporary file that takes the target's place only when it is complete (its
// length, or the terminating zero chunk) and the answer reports no error; otherwise the old file
// stays and the result is empty, so the call fails as disconnected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "transport/file_transfer_chunked_stream.h"
#include "transport/file_transfer_compound_stream.h"
#include "transport/http_thr.h"
#include "transport/http_thr_factory.h"

enum class TTransferDirection : uint8_t { Upload = 0, Download = 1 };

struct TFileTransferParameters {
  TTransferDirection Direction = TTransferDirection::Upload;
  std::u16string FileName;
};

class TFileTransferThread : public THttpThr {
 public:
  TFileTransferThread(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata,
                      std::u16string requestText, std::u16string url, TAdvHttp* component,
                      TFileTransferParameters parameters);
  ~TFileTransferThread() override;

  std::u16string_view ClassName() const override { return u"TFileTransferThread"; }
  TTransferDirection Direction() const { return parameters_.Direction; }
  // Bytes of the upload's record part; the download's announced record size.
  uint64_t RecordSize() const { return recordSize_; }
  // File bytes written by a download (also when they were not kept).
  uint64_t FileBytes() const { return fileBytes_; }

 protected:
  void Execute() override;
  void HeadersAvailable() override;
  void DataAvailable() override;
  void RequestSent() override;
  void Traffic(int64_t bytes) override;

 private:
  void PrepareUpload();
  void FileDataAvailable();
  // After the send: keeps or drops the downloaded file.
  void FinishDownload(bool sent);
  void CleanComponent();

  TFileTransferParameters parameters_;
  std::unique_ptr<TCompoundStream> body_;
  std::unique_ptr<TChunkedFileWriteStream> file_;
  bool fileAnswer_ = false;  // the answer announced a record part ("X-KX-Content-Length" > 0)
  bool chunked_ = false;
  uint64_t recordSize_ = 0;
  std::string record_;
  bool recordComplete_ = false;
  uint64_t fileBytes_ = 0;
  uint64_t contentLength_ = 0;
  bool contentLengthKnown_ = false;
};

class TFileTransferThreadFactory : public THTTPThreadFactory {
 public:
  explicit TFileTransferThreadFactory(TFileTransferParameters parameters) : parameters_(std::move(parameters)) {}
  std::unique_ptr<THttpThr> CreateWorker(IQuillonObject* owner, TAdvHttp* component, uint16_t flags,
                                         const TRequestMetadata& metadata, std::u16string requestText,
                                         std::u16string url) override;

 private:
  TFileTransferParameters parameters_;
};
