// Frames and views made by a test on the stack, as a fixture member or in a
// unique_ptr: they stay when their window is destroyed, where the ones the
// program makes on the heap delete themselves.
#pragma once

namespace plotix_test {

template <class Window>
class OnStack : public Window {
protected:
    void PostNcDestroy() override {}
};

}  // namespace plotix_test
