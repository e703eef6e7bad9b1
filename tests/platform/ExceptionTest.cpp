#include "platform/Exception.h"

#include <gtest/gtest.h>

TEST(PlatformException, HandlerTextHasReasonDictionaryAndCallStack)
{
    const platform::Exception e("NSInvalidArgumentException", "bad path", {{"path", "/x"}});
    const std::string text = e.handlerText();
    EXPECT_EQ(text.rfind("Reason :bad path\n Dic:{\n    path = \"/x\";\n}\n CallStacksArray:(\n", 0), 0u) << text;
    EXPECT_FALSE(e.callStackReturnAddresses().empty());
    EXPECT_EQ(text.back(), ')');
    EXPECT_STREQ(e.what(), "bad path");
}

TEST(PlatformException, EmptyUserInfoReadsNullAndForeignExceptionsAreWrapped)
{
    const platform::Exception e("X", "y");
    EXPECT_NE(e.handlerText().find(" Dic:(null)\n"), std::string::npos);

    std::exception_ptr error;
    try {
        throw std::out_of_range("index 3");
    } catch (...) {
        error = std::current_exception();
    }
    const platform::Exception wrapped = platform::Exception::fromCurrent(error);
    EXPECT_EQ(wrapped.reason(), "index 3");
}
