/*
 * Keeps the transform stack and three drawing-quality modes, storing each mode even without a
 * painter and passing it on as a render hint when there is one.
 */
#include <vtrender/Graphics.h>

namespace vtd {

void Graphics::PushTransform(const shr::Mat3d& m, int combineMode)
{
    m_transformStack.push_back(m_transform);
    // Matrix order matters: mode 1 gives current times m, any other value m times current.
    m_transform = combineMode == 1 ? shr::Mat3d::Multiply(m_transform, m) : shr::Mat3d::Multiply(m, m_transform);
}

void Graphics::PopTransform()
{
    // A pop without a matching push leaves the transform unchanged.
    if (m_transformStack.empty()) return;
    m_transform = m_transformStack.back();
    m_transformStack.pop_back();
}

void Graphics::SetSmoothMode(int mode)
{
    m_smoothMode = mode;
    if (m_painter) m_painter->setRenderHint(QPainter::Antialiasing, mode != 0);
}

void Graphics::SetTextRenderingHint(int hint)
{
    m_textHint = hint;
    if (m_painter) m_painter->setRenderHint(QPainter::TextAntialiasing, hint != 0);
}

void Graphics::SetInterpolationMode(int mode)
{
    m_interpolation = mode;
    if (m_painter) m_painter->setRenderHint(QPainter::SmoothPixmapTransform, mode != 5);
}

}  // namespace vtd
