#include "app/Windows.h"

#include "checker/TForm2.h"
#include "exchange/TForm6.h"
#include "exchange/TForm7.h"
#include "ui/WindowSet.h"
#include "views/TAboutBox.h"
#include "views/TForm4.h"
#include "views/TForm5.h"

namespace app
{

void createWindows(const TForm1::Options& options)
{
    ui::WindowSet& w = ui::windows();
    w.Form1 = new TForm1(options);
    w.Form2 = new TForm2(w.Form1->ZConnection1);
    w.AboutBox = new TAboutBox(w.Form2);
    w.Form4 = new TForm4(w.Form1->ZConnection1, w.Form2);
    w.Form5 = new TForm5(w.Form1->ZConnection1, w.Form2);
    w.Form6 = new TForm6(w.Form1->ZConnection1, w.Form1->ZQuery2, w.Form2);
    w.Form7 = new TForm7(w.Form1->ZConnection1, w.Form1->ZQuery2, w.Form1->ZTable1, w.Form2);
}

void destroyWindows()
{
    ui::WindowSet& w = ui::windows();
    delete w.Form7;
    w.Form7 = nullptr;
    delete w.Form6;
    w.Form6 = nullptr;
    delete w.Form5;
    w.Form5 = nullptr;
    delete w.Form4;
    w.Form4 = nullptr;
    delete w.AboutBox;
    w.AboutBox = nullptr;
    delete w.Form2;
    w.Form2 = nullptr;
    ui::setTerminationAction(nullptr);
    delete w.Form1;
    w.Form1 = nullptr;
}

} // namespace app
