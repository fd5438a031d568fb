#pragma once
// Whether the user-agreement page behind a URL changed since the last check (by its entity tag), and the
// stored flag that asks for the agreement to be shown. The request runs on the shared pool; its outcome is
// handled on the main thread through the foundation root's queue, which must outlive the request.

#include <string>
#include <string_view>

namespace QV {

class UserAgreementUtility {
  public:
    static constexpr std::string_view NeedShowAgreementKey = "need_show_agreement";

    // Main thread. Sends a HEAD with "If-None-Match" and the tag stored under urlKey + "_" + languageCode;
    // a 200 stores the new tag and, with setShowFlag, raises the flag. Network failures and other statuses
    // change nothing. Certificates are checked (engine::HttpSettings' authorities).
    static void CheckAgreementEtag(const std::string& url, const std::string& urlKey,
                                   const std::string& languageCode, bool setShowFlag);

    static void SetNeedShowAgreement(int flag);
    static int GetNeedShowAgreement();

    // Checks sent whose outcome the main thread has not handled yet.
    static int PendingChecks();

    // A tag holding control characters is neither stored nor sent back.
    static bool IsSafeTag(std::string_view tag);
};

}  // namespace QV
