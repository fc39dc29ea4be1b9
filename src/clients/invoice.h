#pragma once

#include <QString>

namespace kadrix {

// Invoices for cashless settlement: one account.db row per photo order or goods sale, keyed by
// the operation number Ko, with the invoice number Nacc and the amount in words Sumstr that
// the invoice layouts (TAccount, TfmAcc_pro) print.
enum class InvoiceFor { PhotoOrder, Sale };

struct Invoice
{
    int ko = 0;
    QString nacc;   // the invoice number, "1", "2", ...
    QString sumstr; // the amount in words
    double amount = 0;
    bool made = false; // false: the operation had its invoice already, which is returned
};

// Makes the invoice of operation ko, or returns the one it has: an operation has at most one.
// The amount is what is still to be paid: the order's Cena, or the sum of the sale's Summa.
// The number is the next after the highest stored; both are written in one transaction.
// Raises Error, writing nothing, when the operation does not exist or is paid already.
Invoice MakeInvoice(InvoiceFor kind, int ko);

// The invoice of operation ko; ko 0 in the result when there is none.
Invoice FindInvoice(int ko);

} // namespace kadrix
