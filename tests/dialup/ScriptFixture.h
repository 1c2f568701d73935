// CScriptFixture - runs QKDial against a scripted service and records boxes.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "DialService.h"
#include "ErrorBox.h"
#include "ScriptService.h"

class CScriptFixture : public ::testing::Test {
protected:
    // Makes a scripted service of `script` the one in use.
    qkdial::CScriptService& UseScript(const std::string& script) {
        auto service = std::make_unique<qkdial::CScriptService>();
        std::string problem;
        EXPECT_TRUE(service->Load(script, problem)) << problem;
        qkdial::CScriptService& used = *service;
        qkdial::SelectService(std::move(service));
        return used;
    }

    void SetUp() override {
        qkdial::SetMessageBoxHook([this](const qkdial::CShownBox& box) {
            boxes.push_back(box);
            // The owner is gone once Dial returns: note its kind while it lives.
            ownerKinds.push_back(box.owner != nullptr ? box.owner->metaObject()->className() : "");
            if (onBox) {
                onBox(box);
            }
        });
    }

    void TearDown() override {
        qkdial::SetMessageBoxHook({});
        qkdial::SelectService(nullptr);
    }

    std::vector<qkdial::CShownBox> boxes;
    std::vector<QString> ownerKinds;
    std::function<void(const qkdial::CShownBox&)> onBox;
};
