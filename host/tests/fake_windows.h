// In-memory windows for unit tests of the bridge and the window rules.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform_services.h"

namespace orvelle::testing {

struct FakeWindow : WindowHandle {
  bool visible = false;
  bool focused = false;
  bool queries_fail = false;     // is_visible / is_focused throw
  std::string failing_step;      // this operation throws (after being recorded)
  std::vector<std::string> log;  // operations in call order
  std::vector<std::string> events;
  LogicalSize size{560, 52};

  void step(const std::string& name) {
    log.push_back(name);
    if (failing_step == name) throw std::runtime_error(name + " failed");
  }
  void show() override { step("show"), visible = true; }
  void hide() override { step("hide"), visible = false, focused = false; }
  void center() override { step("center"); }
  void set_focus() override { step("set_focus"), focused = true; }
  void close() override { step("close"); }
  void set_size(LogicalSize s) override { step("set_size"), size = s; }
  bool is_visible() const override {
    if (queries_fail) throw std::runtime_error("no answer");
    return visible;
  }
  bool is_focused() const override {
    if (queries_fail) throw std::runtime_error("no answer");
    return focused;
  }
  LogicalSize inner_size() const override { return size; }
  std::string title() const override { return "Orvelle"; }
  double scale_factor() const override { return 2; }
  void deliver_event(const std::string& json) override { events.push_back(json); }
};

struct FakeWindows : WindowDirectory {
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows;

  FakeWindow& add(const std::string& label) {
    return *(windows[label] = std::make_unique<FakeWindow>());
  }
  FakeWindow& at(const std::string& label) { return *windows.at(label); }
  WindowHandle* find(std::string_view label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  std::vector<std::string> labels() const override {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
  }
};

}  // namespace orvelle::testing
