#pragma once
// Names of native functions. "sync" ones are sent with callFunc and answer at once; NativeInit,
// NativeUpdateInitData and EnterGame go through activity methods of their own; every other one through
// callFuncWithCallback, its reply raised on the bus as the name + "Callback". RequestAtt is only a
// client-side provider.

namespace QV::NativeCore {

struct EventCall {
    static constexpr const char* NativeInit = "init";
    static constexpr const char* NativeUpdateInitData = "updateInitData";
    static constexpr const char* SocialOpen = "Social_open";
    static constexpr const char* SocialCheckNews = "Social_checkNews";
    static constexpr const char* Login = "Login_login";
    static constexpr const char* Logout = "Login_logout";
    static constexpr const char* ExitDialog = "Login_hasExitDialog";  // sync
    static constexpr const char* ExitShowDialog = "Login_showExitDialog";
    static constexpr const char* ExitSuccess = "Login_exitSuccess";
    static constexpr const char* ShowExitDialog = "Login_showExitDialog";
    static constexpr const char* HasExitDialog = "Login_hasExitDialog";  // sync
    static constexpr const char* Pay = "Pay_pay";
    static constexpr const char* CheckPendingTransactionsCount = "Pay_checkPendingTransactionsCount";  // sync
    static constexpr const char* PayQueryProductDetails = "Pay_queryProductDetails";
    static constexpr const char* PayQueryUncompleteTransaction = "Pay_queryUncompleteTransaction";
    static constexpr const char* ConsumeProduct = "Pay_consumeProduct";
    static constexpr const char* EnterGame = "enterGame";
    static constexpr const char* CustomerOpen = "Customer_open";
    static constexpr const char* ChatOpen = "Chat_open";
    static constexpr const char* ChatPmOpen = "Chat_pmOpen";
    static constexpr const char* PayBeforeCheck = "Pay_beforeCheck";
    static constexpr const char* LoginOpenAntiDialog = "Login_openAntiDialog";
    static constexpr const char* RequestAtt = "RequestAtt";
    static constexpr const char* RestorePurchases = "Pay_restorePurchases";
    static constexpr const char* ShowLoading = "Pay_showHud";
    static constexpr const char* HideLoading = "Pay_hideHud";
    static constexpr const char* ReceiptInfo = "Pay_getAppReceipt";                             // sync
    static constexpr const char* DequeueTransactionItem = "Pay_dequeuePendingTransactionItem";  // sync
    static constexpr const char* RemoveTransactionItem = "Pay_removePendingTransactionItem";
    static constexpr const char* RetryVerifyTransactionItem = "Pay_retryVerifyCacheRemovePendingTransactions";
};

}  // namespace QV::NativeCore
